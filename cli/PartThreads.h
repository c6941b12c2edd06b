#pragma once

// Threads that run the parts of a piece of work at once: the caller's thread
// and helpers each take the next part not taken until all are done. The
// parts of one piece take a fraction of a millisecond each and pieces follow
// each other closely, so helpers spin a while for the next before they
// sleep: a wake-up through the system costs as much as a part.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vortelle {

class TPartThreads {
public:
    // Runs Part(Index); may throw.
    using TJob = std::function<void(std::size_t Index)>;

    // The most parts of one run.
    static constexpr std::size_t kMaxParts = 0xFFFF;

    // Count threads in all, the caller's among them: Count - 1 helpers (fewer
    // when the system starts no more). Spins: how long a helper looks for the
    // next run before it sleeps.
    TPartThreads(unsigned Count, TJob Job, int Spins = 1 << 12);
    // Ends the helpers.
    ~TPartThreads();
    TPartThreads(const TPartThreads&) = delete;
    TPartThreads& operator=(const TPartThreads&) = delete;

    // The threads that run parts, the caller's included.
    std::size_t Count() const noexcept { return fHelpers.size() + 1; }

    // Calls Job(0) to Job(Parts - 1) (Parts <= kMaxParts), each once, on the
    // threads, and returns when all returned; then throws the first error a
    // part threw.
    void Run(std::size_t Parts);

private:
    bool TakeOne(std::uint64_t Round);
    void Help();

    const TJob fJob;
    const int fSpins;
    std::vector<std::thread> fHelpers;
    // The round, the count of parts and the next part in one word: a thread
    // takes a part only of the round it saw, and only while parts are left.
    std::atomic<std::uint64_t> fWork{0};
    std::atomic<std::size_t> fDone{0};
    std::atomic<unsigned> fSleeping{0};
    std::atomic<bool> fOver{false};
    std::mutex fMutex;
    std::condition_variable fWake;
    std::exception_ptr fError;
};

} // namespace vortelle
