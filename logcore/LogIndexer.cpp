#include "logcore/LogIndexer.h"

#include <utility>

namespace vortelle {

TLogIndexer::TLogIndexer(std::shared_ptr<const TLogDocument> Document, std::uint64_t ChunkBytes)
    : fDocument(std::move(Document)), fChunkBytes(CheckedChunkBytes(ChunkBytes)) {
    const std::uint64_t size = fDocument->Size();
    // An empty log, or one that ends with a line break, has a last, empty
    // paragraph that no chunk holds.
    if (size == 0 || fDocument->LastParagraphStart() == size) {
        fCount.store(1);
    }
    fRunner.Start((size + fChunkBytes - 1) / fChunkBytes, [this](std::uint64_t Index) {
        // Each worker thread reads its chunks into one buffer of its own, so
        // memory is not mapped afresh for each; it is wiped when the thread
        // ends with the index.
        thread_local TTextChunk chunk;
        fDocument->ReadChunk(Index * fChunkBytes, (Index + 1) * fChunkBytes, chunk, false);
        fCount.fetch_add(fDocument->CountParagraphs(chunk));
        return false;
    });
}

TLogIndexer::~TLogIndexer() {
    fRunner.Cancel();
}

} // namespace vortelle
