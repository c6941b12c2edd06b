/*
 * Runs the numbered parts of a piece of work on the calling thread and its helpers, and rethrows
 * the first exception kept from a job to the caller. Run publishes a round in fWork, the threads
 * claim its parts through TakeOne, and Run waits until fDone reaches their count. Idle helpers
 * spin, then sleep on fWake. Calls of Run must not overlap, since they share fWork, fDone and
 * fError.
 */
#include "cli/PartThreads.h"

#include <system_error>

namespace vortelle {

namespace {

void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

TPartThreads::TPartThreads(unsigned Count, TJob Job, int Spins)
    : fJob(std::move(Job)), fSpins(Spins) {
    for (unsigned i = 1; i < Count; ++i) {
        try {
            fHelpers.emplace_back([this] { Help(); });
        } catch (const std::system_error&) {
            // Fewer helpers: the caller's thread takes more parts.
            break;
        }
    }
}

TPartThreads::~TPartThreads() {
    {
        // Without the lock a helper could test fOver, miss the notification and then sleep for
        // good.
        const std::lock_guard lock(fMutex);
        fOver = true;
    }
    fWake.notify_all();
    for (std::thread& helper : fHelpers) {
        helper.join();
    }
}

void TPartThreads::Run(std::size_t Parts) {
    const std::uint64_t round = (fWork.load() >> 32) + 1;
    // Reset before fWork is published: a helper may finish a part right after, and its count would
    // be lost.
    fDone.store(0);
    {
        const std::lock_guard lock(fMutex);
        fError = nullptr;
    }
    // Round 2 with 3 parts gives 0x200030000; each claim adds 1, so after the third the low 16
    // bits hold 3 and TakeOne returns false.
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
    const std::lock_guard lock(fMutex);
    if (fError) {
        std::rethrow_exception(fError);
    }
}

bool TPartThreads::TakeOne(std::uint64_t Round) {
    std::uint64_t work = fWork.load();
    while (true) {
        const std::uint64_t parts = work >> 16 & 0xFFFF;
        const std::uint64_t next = work & 0xFFFF;
        if (work >> 32 != Round || next >= parts) {
            return false;
        }
        if (fWork.compare_exchange_weak(work, work + 1)) {
            try {
                fJob(static_cast<std::size_t>(next));
            } catch (...) {
                const std::lock_guard lock(fMutex);
                if (!fError) {
                    fError = std::current_exception();
                }
            }
            // Counted even when the job threw, or Run would wait forever.
            fDone.fetch_add(1, std::memory_order_release);
            return true;
        }
    }
}

void TPartThreads::Help() {
    std::uint64_t seen = 0;
    while (true) {
        std::uint64_t round = fWork.load() >> 32;
        for (int spin = 0; spin < fSpins && round == seen && !fOver.load(); ++spin) {
            Pause();
            round = fWork.load() >> 32;
        }
        if (round == seen) {
            std::unique_lock lock(fMutex);
            // Raised before the predicate reads fWork, while Run stores fWork before reading
            // fSleeping: either Run sees the sleeper or the helper sees the new round.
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

} // namespace vortelle
