/*
 * Hands out chunk indexes to a few worker threads through shared atomics. Start stores the work
 * and the count before it creates the threads; each one loops in Run, taking the next index until
 * the chunks run out, a lower one has found something, or the job is cancelled. Results, progress
 * and the first error are left in members for the owner to poll, and Cancel joins the threads.
 */
#include "logcore/ChunkRunner.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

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
    // The threads use this object's members, so they must have ended before those are destroyed.
    Cancel();
}

int TChunkRunner::ThreadCount() noexcept {
    // hardware_concurrency may return 0 when it is unknown; the clamp turns that into 2.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
}

void TChunkRunner::Start(std::uint64_t Count, TWork Work) {
    fWork = std::move(Work);
    fCount = Count;
    // A Count of 0 still starts one thread, which takes index 0, sees it is out of range and ends.
    const int threads = static_cast<int>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(ThreadCount()), std::max<std::uint64_t>(Count, 1)));
    // Set before any thread exists, so Finished cannot turn true while some are still to be
    // started.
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
        if (fCancel.load() || index >= fCount || index > fFound.load()) {
            break;
        }
        try {
            if (fWork(index)) {
                // Keeps the minimum: if chunk 5 is stored first, a later hit in 7 changes nothing,
                // while 5 replaces 7. A failed exchange reloads found, so the comparison is made
                // afresh.
                std::uint64_t found = fFound.load();
                while (index < found && !fFound.compare_exchange_weak(found, index)) {
                }
            }
        } catch (...) {
            const std::lock_guard lock(fErrorMutex);
            if (!fError) {
                fError = std::current_exception();
            }
            // Stops the other threads from taking more chunks; those already at work finish
            // theirs.
            fCancel.store(true);
        }
        fDone.fetch_add(1);
    }
    fRunning.fetch_sub(1);
}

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
