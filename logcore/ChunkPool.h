#pragma once

// Chunks of a log read again and again by one background job. Each worker
// takes a chunk from the pool for the chunk it reads and gives it back after,
// so a job reads into a buffer or two of its own instead of fresh memory for
// every chunk, which the system would map and fault in page by page (on
// Windows, and under wine, each large block is a mapping of its own). The
// chunks are wiped when the pool goes, with the job.
//
// The pool also bounds the memory of the chunks in flight, however many
// workers a job runs: it makes a new chunk only while the chunks it has made,
// each counted at the size of the largest given back so far, stay within
// its budget; past that a worker waits for a chunk to come back. A job on a
// machine with many processors thus runs as many chunks at once as its
// budget holds.

#include "logcore/LogDocument.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vortelle {

class TChunkPool {
public:
    // The memory a job's chunks in flight may take by default: with what a
    // worker allocates beside its chunk (a matcher's copy of the text), the
    // jobs a view runs at once (index, find, count, filter) stay within its
    // memory however many processors there are.
    static constexpr std::size_t kInFlightBytes = std::size_t{8} << 20;
    // Chunks made whatever their size, and before any size is known: as
    // many as the four workers of a job once held, so a job on large chunks
    // runs as many at once as it did.
    static constexpr std::size_t kMinChunks = 4;

    // A chunk of the pool while a worker holds it; given back when it goes.
    class TLease {
    public:
        TLease(TChunkPool& Pool, std::unique_ptr<TTextChunk> Chunk) noexcept
            : fPool(Pool), fChunk(std::move(Chunk)) {}
        ~TLease() { fPool.GiveBack(std::move(fChunk)); }
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;

        TTextChunk& operator*() const noexcept { return *fChunk; }
        TTextChunk* operator->() const noexcept { return fChunk.get(); }

    private:
        TChunkPool& fPool;
        std::unique_ptr<TTextChunk> fChunk;
    };

    // A pool whose chunks in flight take about InFlightBytes at most, but
    // MinChunks of them (at least one) whatever their size.
    explicit TChunkPool(std::size_t InFlightBytes = kInFlightBytes,
                        std::size_t MinChunks = kMinChunks) noexcept
        : fBudget(InFlightBytes), fMinChunks(std::max<std::size_t>(MinChunks, 1)) {}
    TChunkPool(const TChunkPool&) = delete;
    TChunkPool& operator=(const TChunkPool&) = delete;

    // A chunk that no worker holds, or a new one while the budget allows it;
    // else waits until a worker gives one back. A worker holds one chunk at a
    // time, so some chunk is always on its way back.
    TLease Take() {
        std::unique_lock lock(fMutex);
        for (;;) {
            if (!fFree.empty()) {
                std::unique_ptr<TTextChunk> chunk = std::move(fFree.back());
                fFree.pop_back();
                return TLease(*this, std::move(chunk));
            }
            if (MayMake()) {
                ++fMade;
                lock.unlock();
                try {
                    return TLease(*this, std::make_unique<TTextChunk>());
                } catch (...) {
                    const std::lock_guard undo(fMutex);
                    --fMade;
                    throw;
                }
            }
            fGivenBack.wait(lock);
        }
    }

    // The chunks made so far: the most that were in flight at once.
    std::size_t Made() const {
        const std::lock_guard lock(fMutex);
        return fMade;
    }

    // The memory Chunk holds: its bytes read and its text.
    static std::size_t Footprint(const TTextChunk& Chunk) noexcept {
        return Chunk.Plain.Size() + Chunk.Text->capacity() * sizeof(char16_t);
    }

private:
    bool MayMake() const noexcept {
        if (fMade < fMinChunks) {
            return true;
        }
        return fLargest > 0 && (fMade + 1) * fLargest <= fBudget;
    }

    void GiveBack(std::unique_ptr<TTextChunk> Chunk) noexcept {
        {
            const std::lock_guard lock(fMutex);
            fLargest = std::max(fLargest, Footprint(*Chunk));
            try {
                fFree.push_back(std::move(Chunk));
            } catch (...) {
                // No room to keep it: it is wiped and freed here, and another
                // may be made in its place.
                --fMade;
            }
        }
        fGivenBack.notify_one();
    }

    const std::size_t fBudget;
    const std::size_t fMinChunks;
    mutable std::mutex fMutex;
    std::condition_variable fGivenBack;
    std::vector<std::unique_ptr<TTextChunk>> fFree;
    std::size_t fMade = 0;
    std::size_t fLargest = 0;
};

} // namespace vortelle
