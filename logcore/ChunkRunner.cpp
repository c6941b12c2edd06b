/*
 * Spreads numbered chunks of work over threads that draw the next index from a shared atomic
 * counter, so an index is handed out once and in ascending order. Start launches the workers, Run
 * is the loop they go through, and the polling thread reads progress, result and error through
 * atomics and one mutex. A worker ends when the indexes run out, when its index lies past the
 * lowest find, or when a cancel or an exception has raised the stop flag.
 */
#include "logcore/ChunkRunner.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <bit>
#include <cerrno>
#include <memory>

namespace vortelle {

#ifndef _WIN32
namespace {
constexpr int kWorkerNice = 10;
} // namespace
#endif

std::uint64_t CheckedChunkBytes(std::uint64_t ChunkBytes) {
    if (ChunkBytes == 0) {
        throw std::invalid_argument("chunk size 0");
    }
    return ChunkBytes;
}

TChunkRunner::~TChunkRunner() {
    Cancel();
}

int TChunkRunner::ProcessorCount() noexcept {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // Both masks are 0 when the process's threads lie in several groups.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        return std::popcount(static_cast<std::uint64_t>(process));
    }
    if (const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS); active > 0) {
        return static_cast<int>(active);
    }
#else
    // A fixed cpu_set_t holds 1024 CPUs; a larger system needs a larger set
    // (EINVAL says the set is too small).
    for (std::size_t cpus = CPU_SETSIZE; cpus <= (std::size_t{1} << 20); cpus *= 2) {
        // The set doubles until the system's mask fits. The same byte size must go to the query
        // and to the count, since a set allocated this way does not carry its own size.
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(
            CPU_ALLOC(static_cast<int>(cpus)), [](cpu_set_t* Set) { CPU_FREE(Set); });
        if (!set) {
            break;
        }
        if (::sched_getaffinity(0, bytes, set.get()) == 0) {
            const int count = CPU_COUNT_S(bytes, set.get());
            if (count > 0) {
                return count;
            }
            break;
        }
        if (errno != EINVAL) {
            break;
        }
    }
#endif
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

int TChunkRunner::ThreadCountFor(int Processors) noexcept {
    return std::max(Processors, 2);
}

int TChunkRunner::ThreadCount() noexcept {
    return ThreadCountFor(ProcessorCount());
}

void TChunkRunner::Start(std::uint64_t Count, TWork Work, std::optional<int> Threads) {
    fWork = std::move(Work);
    fCount = Count;
    // 8 threads asked for with 3 chunks gives 3. No chunks gives 1, whose worker finds index 0 out
    // of range and ends.
    const int threads = static_cast<int>(std::clamp<std::uint64_t>(
        static_cast<std::uint64_t>(std::max(Threads.value_or(ThreadCount()), 1)), 1,
        std::max<std::uint64_t>(Count, 1)));
    // Set before the first thread exists: workers subtract themselves as they end, and Finished
    // takes 0 to mean done.
    fRunning.store(threads);
    for (int t = 0; t < threads; ++t) {
        fThreads.emplace_back([this] { Run(); });
    }
}

void TChunkRunner::Run() {
    // Background work yields to the window: a lower priority for this thread
    // (Linux sets it per thread) keeps the event loop responsive on a busy
    // machine. Failing to lower it changes nothing else.
#ifdef _WIN32
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#else
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
#endif
    for (;;) {
        const std::uint64_t index = fNext.fetch_add(1);
        // Indexes only rise, so a worker whose index is past the lowest find has nothing left to
        // do; lower indexes were handed out earlier.
        if (fCancel.load() || index >= fCount || index > fFound.load()) {
            break;
        }
        try {
            if (fWork(index)) {
                // Keeps the minimum. A failed exchange reloads found, so chunk 5 replaces a stored
                // 7, while 7 leaves a stored 5 alone.
                std::uint64_t found = fFound.load();
                while (index < found && !fFound.compare_exchange_weak(found, index)) {
                }
            }
        } catch (...) {
            // The error kept is the first in time, not the one of the lowest chunk. The flag then
            // stops the other workers before their next chunk.
            const std::lock_guard lock(fErrorMutex);
            if (!fError) {
                fError = std::current_exception();
            }
            fCancel.store(true);
        }
        fDone.fetch_add(1);
    }
    fRunning.fetch_sub(1);
}

// A chunk already inside its work is waited for, not interrupted. The work itself must not call
// this, as a thread cannot join itself.
void TChunkRunner::Cancel() noexcept {
    fCancel.store(true);
    for (std::thread& thread : fThreads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    fThreads.clear();
}

double TChunkRunner::Progress() const noexcept {
    return fCount == 0
               ? 1.0
               : static_cast<double>(std::min(fDone.load(), fCount)) / static_cast<double>(fCount);
}

std::optional<std::uint64_t> TChunkRunner::Found() const noexcept {
    const std::uint64_t found = fFound.load();
    return found == UINT64_MAX ? std::nullopt : std::optional(found);
}

std::exception_ptr TChunkRunner::Error() const {
    const std::lock_guard lock(fErrorMutex);
    return fError;
}

} // namespace vortelle
