#pragma once

// The entries of a large log at warning or above, found by the index: each
// a range of bytes from its head line's start to the next head's, with its
// level. Chunks are scanned on the index's worker threads, each on its own,
// and joined in order: a chunk's lines before its first head continue the
// entry the chunk before ends in, so that entry ends at the chunk's first
// head (or further on). Read from the window's thread while the index runs.

#include "logcore/EntryShape.h"
#include "logcore/LineCursor.h"
#include "logcore/LineLevel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace vortelle {

// Bytes [Start, End) of the log hold one entry at Level: its head line
// starts at Start, the next entry's head (or the log's end) at End.
struct TLevelRange {
    std::uint64_t Start = 0;
    std::uint64_t End = 0;
    ELevel Level = ELevel::None;
    friend bool operator==(const TLevelRange&, const TLevelRange&) = default;
};

// What one chunk's scan found: the entries at warning or above whose heads
// lie in it, the last one's End kOpen when it runs on to the chunk's end,
// and where its first head starts.
struct TChunkLevels {
    static constexpr std::uint64_t kOpen = UINT64_MAX;
    std::vector<TLevelRange> Ranges;
    std::optional<std::uint64_t> FirstHead;
};

// Scans the lines of Bytes, the decrypted bytes of the log from offset Start
// on, whose lines up to offset End belong to the chunk; the bytes past End
// (up to kLevelBytes of them) only complete a head line cut at End. When
// MidLine, Bytes start inside a line that an earlier chunk holds the start
// of: its rest is skipped. BlockBytes: how far ahead line breaks are marked
// at a time (TLineCursor). Thread-safe; allocates only for what it finds.
TChunkLevels ScanChunkLevels(const TEntryShape& Shape, std::span<const std::uint8_t> Bytes,
                             std::uint64_t Start, std::uint64_t End, bool MidLine,
                             std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes);

// The joined ranges of a log of LogSize bytes cut into ChunkCount chunks.
// Record from any thread, the rest from any other; each call locks briefly.
class TLevelRanges {
public:
    TLevelRanges(std::uint64_t ChunkCount, std::uint64_t LogSize);

    // Told each chunk's entries as Record is given them (in no order of
    // chunks, on the recording thread, before they are joined), for a reader
    // that keeps where the heads lie without walking the ranges. Set before
    // the first Record.
    using TRecordSink = std::function<void(std::span<const TLevelRange> Found)>;
    void SetRecordSink(TRecordSink Sink) { fSink = std::move(Sink); }

    // Chunk Index, which holds bytes [.., ChunkEnd), found Found. Once per
    // chunk.
    void Record(std::uint64_t Index, std::uint64_t ChunkEnd, TChunkLevels Found);

    // The bytes from the log's start on that every range is known for: the
    // end of the chunks joined so far (LogSize once all are).
    std::uint64_t Reached() const noexcept { return fReached.load(); }
    bool Complete() const noexcept { return Reached() >= fLogSize && fComplete.load(); }

    // The range that holds byte Offset, when Offset < Reached(); nullopt
    // when none does (or the index has not got there).
    std::optional<TLevelRange> At(std::uint64_t Offset) const;
    // The first range that starts at or after From (the last that starts
    // before Before) at Least or above, among those joined so far.
    std::optional<TLevelRange> NextFrom(std::uint64_t From, ELevel Least) const;
    std::optional<TLevelRange> PreviousBefore(std::uint64_t Before, ELevel Least) const;

    // Ranges joined so far, and the bytes they take.
    std::size_t Count() const;
    std::size_t MemoryBytes() const;
    // Every range joined so far (for tests and tools).
    std::vector<TLevelRange> All() const;

private:
    // A range packed in two words: the level in the start's top byte
    // (offsets stay below 2^56).
    struct TPacked {
        std::uint64_t StartAndLevel = 0;
        std::uint64_t End = 0;
        std::uint64_t Start() const noexcept { return StartAndLevel & kOffsetMask; }
        ELevel Level() const noexcept { return static_cast<ELevel>(StartAndLevel >> 56); }
        TLevelRange Unpacked() const noexcept { return {Start(), End, Level()}; }
    };
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << 56) - 1;

    void Append(const TChunkLevels& Chunk);
    // Range unpacked, an open End as far as the index has reached.
    TLevelRange Closed(const TPacked& Range) const noexcept;

    std::uint64_t fLogSize;
    TRecordSink fSink;
    mutable std::mutex fMutex;
    std::vector<std::optional<TChunkLevels>> fWaiting;
    std::vector<std::uint64_t> fChunkEnds;
    std::uint64_t fJoined = 0;
    std::vector<TPacked> fRanges;
    // The last range's End is still open (kOpen).
    bool fOpen = false;
    std::atomic<std::uint64_t> fReached{0};
    std::atomic<bool> fComplete{false};
};

} // namespace vortelle
