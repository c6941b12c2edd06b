#pragma once

// The levels of a large log's entries, recorded by a pass of their own over
// the log's chunks once its index is done, so the index counts at its own
// speed and the levels fill in after it.

#include "logcore/ChunkPool.h"
#include "logcore/ChunkRunner.h"
#include "logcore/ChunkTimes.h"
#include "logcore/EntryShape.h"
#include "logcore/LevelRanges.h"
#include "logcore/LogDocument.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

namespace vortelle {

// Scans every chunk of a log for its entries at warning or above
// (ScanChunkLevels) and joins them into ranges (TLevelRanges), on worker
// threads of the background's lower priority.
class TLevelPass {
public:
    // The chunk size of the index, whose place the pass takes.
    static constexpr std::uint64_t kChunkBytes = std::uint64_t{1} << 20;
    // The chunks in flight: the pass runs after the index, within the
    // memory the index's chunks took.
    static constexpr std::size_t kInFlightBytes = std::size_t{16} << 20;

    // Empty ranges for Document cut into chunks of ChunkBytes (at least 1),
    // to hand to a pass with the same ChunkBytes; readers see them fill in.
    static std::shared_ptr<TLevelRanges> NewRanges(const TLogDocument& Document,
                                                   std::uint64_t ChunkBytes = kChunkBytes);

    // Starts recording into Ranges (from NewRanges with the same ChunkBytes)
    // the entries Shape tells the heads of, and into Times (when given, made
    // for ChunkCount(Document, ChunkBytes) chunks) the times of the lines
    // with one. A read error (a file that shrank) is the pass's Error().
    TLevelPass(std::shared_ptr<const TLogDocument> Document, TEntryShape Shape,
               std::shared_ptr<TLevelRanges> Ranges, std::uint64_t ChunkBytes = kChunkBytes,
               std::shared_ptr<TTimeRecorder> Times = nullptr);
    // The chunks the pass cuts Document into.
    static std::uint64_t ChunkCount(const TLogDocument& Document,
                                    std::uint64_t ChunkBytes = kChunkBytes);
    // Cancels and waits for the workers.
    ~TLevelPass();
    TLevelPass(const TLevelPass&) = delete;
    TLevelPass& operator=(const TLevelPass&) = delete;

    bool Finished() const noexcept { return fRunner.Finished(); }
    double Progress() const noexcept { return fRunner.Progress(); }
    std::exception_ptr Error() const { return fRunner.Error(); }
    void Cancel() noexcept { fRunner.Cancel(); }
    // While paused the workers take no further chunk (the chunks they hold
    // are finished): work the user waits for has the processors.
    void Pause(bool Paused) noexcept { fPaused.store(Paused); }

private:
    std::shared_ptr<const TLogDocument> fDocument;
    TEntryShape fShape;
    std::shared_ptr<TLevelRanges> fRanges;
    std::shared_ptr<TTimeRecorder> fTimes;
    std::uint64_t fChunkBytes;
    std::atomic<bool> fPaused{false};
    TChunkPool fChunks{kInFlightBytes};
    TChunkRunner fRunner;
};

namespace testing_seam {

// While held, level passes scan no further chunk: a test sees the index done
// and the levels not yet known.
void HoldLevelPass(bool Hold) noexcept;

} // namespace testing_seam

} // namespace vortelle
