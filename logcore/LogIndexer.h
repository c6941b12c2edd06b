#pragma once

// The index of a large log, made in the background: its paragraphs and its
// lines counted.

#include "logcore/ChunkPool.h"
#include "logcore/ChunkRunner.h"
#include "logcore/LineIndex.h"
#include "logcore/LogDocument.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>

namespace vortelle {

// Counts the paragraphs and the line breaks of the whole log and reads every byte of it once, so
// a file that shrinks is noticed and a later find reads from the cache.
class TLogIndexer {
public:
    static constexpr std::uint64_t kChunkBytes = 4 << 20;

    // Starts counting, ChunkBytes (at least 1) of the log at a time.
    explicit TLogIndexer(std::shared_ptr<const TLogDocument> Document,
                         std::uint64_t ChunkBytes = kChunkBytes);
    ~TLogIndexer();

    bool Finished() const noexcept { return fRunner.Finished(); }
    double Progress() const noexcept { return fRunner.Progress(); }
    std::exception_ptr Error() const { return fRunner.Error(); }
    void Cancel() noexcept { fRunner.Cancel(); }
    // Paragraphs of the log, once Finished() without error.
    std::uint64_t ParagraphCount() const noexcept { return fCount.load(); }
    // The lines counted so far, chunk by chunk; it outlives the indexer.
    std::shared_ptr<const TLineIndex> Lines() const noexcept { return fLines; }

private:
    std::shared_ptr<const TLogDocument> fDocument;
    std::uint64_t fChunkBytes;
    std::atomic<std::uint64_t> fCount{0};
    std::shared_ptr<TLineIndex> fLines;
    TChunkPool fChunks;
    TChunkRunner fRunner;
};

namespace testing_seam {

// While held, indexers count no further chunk: a test sees lines the index
// has not reached yet.
void HoldIndexing(bool Hold) noexcept;

} // namespace testing_seam

} // namespace vortelle
