#pragma once

// A team of threads that run the parts of a piece of work at once: the
// caller's thread and a few helpers, each taking the next part not taken,
// as vortelle-cat's filters walk the lines of a large piece in parts.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vortelle {

// The caller's thread and Count - 1 helpers run the parts of a piece, each
// taking the next part not taken, until all are done. A piece's parts take
// about a tenth of a millisecond on each thread and pieces follow each other
// closely, so the helpers spin a while for the next before they sleep: a
// wake-up through the system costs as much as a part.
class TPartThreads {
public:
    using TJob = std::function<void(std::size_t Part)>;

    // Job must not throw.
    TPartThreads(unsigned Count, TJob Job) : fJob(std::move(Job)) {
        for (unsigned i = 1; i < Count; ++i) {
            try {
                fHelpers.emplace_back([this] { Help(); });
            } catch (const std::system_error&) {
                // Fewer helpers: the caller's thread takes more parts.
                break;
            }
        }
    }
    ~TPartThreads() {
        {
            const std::lock_guard lock(fMutex);
            fOver = true;
        }
        fWake.notify_all();
        for (std::thread& helper : fHelpers) {
            helper.join();
        }
    }
    TPartThreads(const TPartThreads&) = delete;
    TPartThreads& operator=(const TPartThreads&) = delete;

    std::size_t Count() const noexcept { return fHelpers.size() + 1; }

    // Calls Job(0) to Job(Parts - 1) (Parts < kMaxParts), each once, on the
    // threads, and returns when all returned.
    void Run(std::size_t Parts) {
        const std::uint64_t round = (fWork.load() >> 32) + 1;
        fDone.store(0);
        // The round, the count of parts and the next part in one word: a
        // thread takes a part only of the round it saw, and only while parts
        // are left.
        fWork.store(round << 32 | static_cast<std::uint64_t>(Parts) << 16);
        if (fSleeping.load() > 0) {
            const std::lock_guard lock(fMutex);
            fWake.notify_all();
        }
        while (TakeOne(round)) {
        }
        while (fDone.load(std::memory_order_acquire) < Parts) {
            Pause();
        }
    }

    static constexpr std::size_t kMaxParts = 0xFFFF;

private:
    static constexpr int kSpins = 1 << 12;

    static void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    bool TakeOne(std::uint64_t Round) {
        std::uint64_t work = fWork.load();
        while (true) {
            const std::uint64_t parts = work >> 16 & 0xFFFF;
            const std::uint64_t next = work & 0xFFFF;
            if (work >> 32 != Round || next >= parts) {
                return false;
            }
            if (fWork.compare_exchange_weak(work, work + 1)) {
                fJob(static_cast<std::size_t>(next));
                fDone.fetch_add(1, std::memory_order_release);
                return true;
            }
        }
    }

    void Help() {
        std::uint64_t seen = 0;
        while (true) {
            std::uint64_t round = fWork.load() >> 32;
            for (int spin = 0; spin < kSpins && round == seen && !fOver.load(); ++spin) {
                Pause();
                round = fWork.load() >> 32;
            }
            if (round == seen) {
                std::unique_lock lock(fMutex);
                fSleeping.fetch_add(1);
                fWake.wait(lock, [&] { return fOver.load() || fWork.load() >> 32 != seen; });
                fSleeping.fetch_sub(1);
                if (fOver.load()) {
                    return;
                }
                round = fWork.load() >> 32;
            }
            if (fOver.load()) {
                return;
            }
            seen = round;
            while (TakeOne(round)) {
            }
        }
    }

    const TJob fJob;
    std::vector<std::thread> fHelpers;
    std::atomic<std::uint64_t> fWork{0};
    std::atomic<std::size_t> fDone{0};
    std::atomic<unsigned> fSleeping{0};
    std::atomic<bool> fOver{false};
    std::mutex fMutex;
    std::condition_variable fWake;
};

} // namespace vortelle
