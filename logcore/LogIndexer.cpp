/*
 * Counts a log's paragraphs and line breaks chunk by chunk in the background. The constructor sets
 * up the count and the line index, then starts the runner, whose tasks add to both.
 */
#include "logcore/LogIndexer.h"

#include <chrono>
#include <thread>
#include <utility>

namespace vortelle {

namespace {

std::atomic<bool> gHeld{false};

} // namespace

void testing_seam::HoldIndexing(bool Hold) noexcept {
    gHeld.store(Hold);
}

TLogIndexer::TLogIndexer(std::shared_ptr<const TLogDocument> Document, std::uint64_t ChunkBytes)
    : fDocument(std::move(Document)), fChunkBytes(CheckedChunkBytes(ChunkBytes)) {
    const std::uint64_t size = fDocument->Size();
    // An empty log, or one that ends with a line break, has a last, empty
    // paragraph that no chunk holds.
    if (size == 0 || fDocument->LastParagraphStart() == size) {
        // Stored before the runner starts, as a later store would wipe out counts already added.
        fCount.store(1);
    }
    // Rounds up for a partial last chunk: 10 bytes in chunks of 4 make 3.
    const std::uint64_t chunks = (size + fChunkBytes - 1) / fChunkBytes;
    fLines = std::make_shared<TLineIndex>(chunks, size);
    fRunner.Start(chunks, [this](std::uint64_t Index) {
        // Cancelling ends the wait too, so a held task does not outlast the destructor's Cancel.
        while (gHeld.load(std::memory_order_relaxed) && !fRunner.Cancelled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const TChunkPool::TLease chunk = fChunks.Take();
        fDocument->ReadChunk(Index * fChunkBytes, (Index + 1) * fChunkBytes, *chunk, false);
        const TLogDocument::TChunkCounts counts = fDocument->CountChunk(*chunk);
        fCount.fetch_add(counts.Paragraphs);
        fLines->Record(Index, chunk->Start, chunk->End, counts.LineBreaks);
        return false;
    });
}

TLogIndexer::~TLogIndexer() {
    fRunner.Cancel();
}

} // namespace vortelle
