#pragma once

// Chunks of a log read again and again by one background job. Each worker
// takes a chunk from the pool for the chunk it reads and gives it back after,
// so a job reads into a buffer or two of its own instead of fresh memory for
// every chunk, which the system would map and fault in page by page (on
// Windows, and under wine, each large block is a mapping of its own). The
// chunks are wiped when the pool goes, with the job.

#include "logcore/LogDocument.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vortelle {

class TChunkPool {
public:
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

    // A chunk that no worker holds, or a new one.
    TLease Take() {
        {
            const std::lock_guard lock(fMutex);
            if (!fFree.empty()) {
                std::unique_ptr<TTextChunk> chunk = std::move(fFree.back());
                fFree.pop_back();
                return TLease(*this, std::move(chunk));
            }
        }
        return TLease(*this, std::make_unique<TTextChunk>());
    }

private:
    void GiveBack(std::unique_ptr<TTextChunk> Chunk) noexcept {
        const std::lock_guard lock(fMutex);
        try {
            fFree.push_back(std::move(Chunk));
        } catch (...) {
            // No room to keep it: it is wiped and freed here.
        }
    }

    std::mutex fMutex;
    std::vector<std::unique_ptr<TTextChunk>> fFree;
};

} // namespace vortelle
