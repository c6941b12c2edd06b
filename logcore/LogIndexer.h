#pragma once

// The index of a large log, made in the background: its paragraphs and its
// lines counted.

#include "logcore/ChunkPool.h"
#include "logcore/ChunkRunner.h"
#include "logcore/EntryShape.h"
#include "logcore/LevelRanges.h"
#include "logcore/LineIndex.h"
#include "logcore/LogDocument.h"
#include "logcore/RepeatedBlocks.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vortelle {

// Counts the paragraphs and the line breaks of the whole log and reads every byte of it once, so
// a file that shrinks is noticed and a later find reads from the cache. Asked to, it records on the
// way the entries at warning or above (TLevelRanges), their heads told by the entry shape learnt
// from the log's samples before the first chunk; the view leaves that to a level pass of its own
// after the index (TLevelPass), which keeps the index at its speed.
class TLogIndexer {
public:
    // 1 MiB: a worker's chunk stays in its processor's cache from the
    // decryption to the count, and the chunks of a worker per processor stay
    // within the chunk pool's budget.
    static constexpr std::uint64_t kChunkBytes = 1 << 20;
    // The index's chunks in flight: it holds nothing per chunk beside its
    // chunk, so it may run more of them than other jobs.
    static constexpr std::size_t kInFlightBytes = std::size_t{16} << 20;

    // Starts counting, ChunkBytes (at least 1) of the log at a time; with
    // Levels, learns the entry shape first and records the entries' levels
    // (without, Levels() stays empty). A read error is the index's Error().
    explicit TLogIndexer(std::shared_ptr<const TLogDocument> Document,
                         std::uint64_t ChunkBytes = kChunkBytes, bool Levels = false);
    ~TLogIndexer();

    bool Finished() const noexcept { return fRunner.Finished(); }
    double Progress() const noexcept { return fRunner.Progress(); }
    std::exception_ptr Error() const { return fRunner.Error(); }
    void Cancel() noexcept { fRunner.Cancel(); }
    // Paragraphs of the log, once Finished() without error.
    std::uint64_t ParagraphCount() const noexcept { return fCount.load(); }
    // The lines counted so far, chunk by chunk; it outlives the indexer.
    std::shared_ptr<const TLineIndex> Lines() const noexcept { return fLines; }
    // The runs of repeated cipher blocks in the part of the log indexed
    // from its start on without a gap; a run still in that part's last
    // chunk may grow. Changes() counts the times it changed.
    TRepeatedBlocks RepeatedBlocks() const;
    std::uint64_t RepeatedBlocksChanges() const noexcept { return fBlockChanges.load(); }
    // The entry shape learnt from the log (none learnt without levels).
    const TEntryShape& EntryShape() const noexcept { return fShape; }
    // The entries at warning or above found so far; it outlives the indexer.
    std::shared_ptr<const TLevelRanges> Levels() const noexcept { return fLevels; }

private:
    std::shared_ptr<const TLogDocument> fDocument;
    std::uint64_t fChunkBytes;
    std::atomic<std::uint64_t> fCount{0};
    std::shared_ptr<TLineIndex> fLines;
    TEntryShape fShape;
    std::shared_ptr<TLevelRanges> fLevels;
    TChunkPool fChunks{kInFlightBytes};
    // The reports of the chunks done, taken into fBlocks in order: chunks
    // are done out of order, on several threads.
    void TakeBlocks(std::uint64_t Index, const TRepeatedBlocks& Found);
    mutable std::mutex fBlocksMutex;
    std::vector<bool> fBlocksDone;
    std::map<std::uint64_t, TRepeatedBlocks> fBlocksWaiting;
    std::uint64_t fBlocksTaken = 0;
    TRepeatedBlocks fBlocks;
    std::atomic<std::uint64_t> fBlockChanges{0};
    TChunkRunner fRunner;
};

namespace testing_seam {

// While held, indexers count no further chunk: a test sees lines the index
// has not reached yet.
void HoldIndexing(bool Hold) noexcept;

} // namespace testing_seam

} // namespace vortelle
