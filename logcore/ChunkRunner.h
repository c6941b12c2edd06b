#pragma once

// Background work over a large log in chunks: the index and the search run
// on a worker thread per processor the process may use, can be cancelled at
// any time, and are polled by the window, so no signal ever crosses threads.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vortelle {

// Runs Work(i) for the chunk indexes 0 .. Count-1 on worker threads, in
// ascending order of start. When Work returns true (found), chunks after the
// lowest such index are skipped; every chunk before it still runs.
class TChunkRunner {
public:
    using TWork = std::function<bool(std::uint64_t Index)>;

    TChunkRunner() = default;
    // Cancels and waits for the threads.
    ~TChunkRunner();
    TChunkRunner(const TChunkRunner&) = delete;
    TChunkRunner& operator=(const TChunkRunner&) = delete;

    // Starts Threads workers (ThreadCount() when not given, at most one per
    // chunk, at least one). Call once.
    void Start(std::uint64_t Count, TWork Work, std::optional<int> Threads = std::nullopt);
    // Stops taking chunks and waits until the threads have ended.
    void Cancel() noexcept;

    bool Finished() const noexcept { return fRunning.load() == 0; }
    bool Cancelled() const noexcept { return fCancel.load(); }
    // Chunks done out of Count, 0 to 1.
    double Progress() const noexcept;
    // The lowest chunk whose Work returned true.
    std::optional<std::uint64_t> Found() const noexcept;
    // The first error a chunk threw (EReadError when the file shrank).
    std::exception_ptr Error() const;

    // The workers Start started (none once Cancel has waited for them).
    int Threads() const noexcept { return static_cast<int>(fThreads.size()); }

    // The processors this process may run on: the CPUs of its affinity mask
    // (so `taskset -c 0,1` gives 2); on Windows those of the process's
    // affinity mask, or every active processor when its threads span
    // processor groups. The processors of the system when it does not say;
    // at least 1.
    static int ProcessorCount() noexcept;
    // The workers for Processors processors: one each, and at least two, so
    // one worker's read from the file overlaps the other's decryption.
    static int ThreadCountFor(int Processors) noexcept;
    // ThreadCountFor(ProcessorCount()), read afresh at each call.
    static int ThreadCount() noexcept;

private:
    void Run();

    TWork fWork;
    std::uint64_t fCount = 0;
    std::atomic<std::uint64_t> fNext{0};
    std::atomic<std::uint64_t> fDone{0};
    std::atomic<std::uint64_t> fFound{UINT64_MAX};
    std::atomic<bool> fCancel{false};
    std::atomic<int> fRunning{0};
    mutable std::mutex fErrorMutex;
    std::exception_ptr fError;
    std::vector<std::thread> fThreads;
};

// A chunk size of at least one byte: throws std::invalid_argument for 0.
std::uint64_t CheckedChunkBytes(std::uint64_t ChunkBytes);

} // namespace vortelle
