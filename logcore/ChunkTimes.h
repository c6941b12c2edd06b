#pragma once

// When a large log's entries happened, recorded chunk by chunk beside their
// levels: each chunk's lines with a timestamp of their own (the heads of the
// log's entries) give their byte, their entry's level and their time, and the
// chunks are added to the log's time buckets. A log whose timestamps are times
// of day alone counts its days over midnight in file order, although chunks
// are scanned on several workers and finish in any order: a chunk records its
// times with the day steps it saw itself, and the days before it are added
// once every chunk before it is in.

#include "logcore/LevelRanges.h"
#include "logcore/LineCursor.h"
#include "logcore/LogTime.h"
#include "logcore/TimeBuckets.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace vortelle {

// What one chunk's scan found: its timed entries in file order; for a log of
// times of day alone, their times on day 0 plus the day steps met in the chunk
// itself, the first and the last time of day read (on day 0) and the steps.
struct TChunkTimes {
    // How far a time of day goes back at midnight (TDayCounter's default).
    static constexpr std::int64_t kDayThreshold = 12 * 3600 * kMicrosPerSecond;

    std::vector<TTimedEntry> Entries;
    std::int64_t FirstOfDay = 0;
    std::int64_t LastOfDay = 0;
    std::int64_t Days = 0;
};

// Scans the lines of Bytes (the decrypted bytes of the log from offset Start
// on, whose lines up to offset End belong to the chunk; the bytes past End
// only complete a line cut at End; with MidLine, Bytes start inside a line an
// earlier chunk holds) for lines with a time in Form. Levels are the chunk's
// entries at warning or above (ScanChunkLevels): a timed line that heads one
// takes its level, any other None. Thread-safe; allocates only the entries.
TChunkTimes ScanChunkTimes(const TTimeForm& Form, std::span<const std::uint8_t> Bytes,
                           std::uint64_t Start, std::uint64_t End, bool MidLine,
                           std::span<const TLevelRange> Levels,
                           std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes);

// Adds the chunks of a log cut into ChunkCount chunks to Buckets: at once for
// a dated form, in file order for times of day alone (Form.UnsaidDate()), the
// days counted over midnight as TDayCounter counts them. Buckets is complete
// once every chunk is recorded. Record from any thread.
class TTimeRecorder {
public:
    TTimeRecorder(TTimeForm Form, std::shared_ptr<TTimeBuckets> Buckets, std::uint64_t ChunkCount);

    const TTimeForm& Form() const noexcept { return fForm; }
    const std::shared_ptr<TTimeBuckets>& Buckets() const noexcept { return fBuckets; }

    // Chunk Index found Found. Once per chunk.
    void Record(std::uint64_t Index, TChunkTimes Found);

private:
    // Adds the days before chunk Found to its entries and to the buckets.
    void Join(TChunkTimes& Found);

    TTimeForm fForm;
    std::shared_ptr<TTimeBuckets> fBuckets;
    std::mutex fMutex;
    std::uint64_t fChunkCount = 0;
    // The chunks not yet joined, for times of day alone (else empty).
    std::vector<std::optional<TChunkTimes>> fWaiting;
    std::uint64_t fJoined = 0;
    std::uint64_t fRecorded = 0;
    std::int64_t fDays = 0;
    std::int64_t fLastOfDay = 0;
    bool fAny = false;
};

} // namespace vortelle
