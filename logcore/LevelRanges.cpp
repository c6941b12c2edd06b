/*
 * Finds the entries at warning or above chunk by chunk and joins them into one sorted list that
 * can be searched while it grows. The scan keeps its state in locals, so chunks can be scanned in
 * parallel. Record parks each result until the ones before it are in, and Append carries an entry
 * left open over the chunk border. fMutex guards the list and the parked results.
 */
#include "logcore/LevelRanges.h"

#include "logcore/LineBreaks.h"
#include "logcore/LineCursor.h"

#include <algorithm>
#include <string_view>

namespace vortelle {

TChunkLevels ScanChunkLevels(const TEntryShape& Shape, std::span<const std::uint8_t> Bytes,
                             std::uint64_t Start, std::uint64_t End, bool MidLine,
                             std::size_t BlockBytes) {
    TChunkLevels found;
    const std::uint8_t* data = Bytes.data();
    const std::size_t size = Bytes.size();
    const auto inChunk = static_cast<std::size_t>(std::min<std::uint64_t>(End - Start, size));
    TLevelWalk walk(Shape);
    TLineCursor lines(data, 0, inChunk, size, BlockBytes);
    TCursorLine line;
    if (MidLine) {
        lines.Next(line);
    }
    // Whether the last range found still waits for its end. A head of any level closes it, though
    // only warnings and above open one: heads at 100 (below warning), 200 (an error) and 350
    // (below warning) leave the single range [200, 350).
    bool open = false;
    while (lines.Next(line)) {
        // The line's level is decided from its first kLevelBytes bytes, which
        // may reach past the chunk's end when the line is cut there.
        const std::size_t reach = std::min(size, line.Start + kLevelBytes);
        std::size_t lineEnd = std::min(line.End, reach);
        // A line that runs up to the chunk's end may go on past it, so its break is sought in the
        // extra bytes, no further than reach.
        if (line.End == inChunk && inChunk < reach) {
            lineEnd = FindBreakByte(data, inChunk, reach);
        }
        const ELevel level = walk.Next(std::string_view(
            reinterpret_cast<const char*>(data + line.Start), lineEnd - line.Start));
        if (walk.LastStarted()) {
            const std::uint64_t head = Start + line.Start;
            if (!found.FirstHead) {
                found.FirstHead = head;
            }
            if (open) {
                found.Ranges.back().End = head;
                open = false;
            }
            if (level >= ELevel::Warning) {
                found.Ranges.push_back({head, TChunkLevels::kOpen, level});
                open = true;
            }
        }
    }
    return found;
}

TLevelRanges::TLevelRanges(std::uint64_t ChunkCount, std::uint64_t LogSize)
    : fLogSize(LogSize), fWaiting(static_cast<std::size_t>(ChunkCount)),
      fChunkEnds(static_cast<std::size_t>(ChunkCount), 0) {
    // Without chunks no Record call will come to complete the ranges, so they are complete from
    // the start.
    if (ChunkCount == 0) {
        fReached.store(LogSize);
        fComplete.store(true);
    }
}

void TLevelRanges::Record(std::uint64_t Index, std::uint64_t ChunkEnd, TChunkLevels Found) {
    // Runs before the lock is taken, so several recording threads may be in the sink at once, and
    // before Found is moved from.
    if (fSink) {
        fSink(Found.Ranges);
    }
    const std::lock_guard lock(fMutex);
    fChunkEnds[static_cast<std::size_t>(Index)] = ChunkEnd;
    fWaiting[static_cast<std::size_t>(Index)] = std::move(Found);
    std::uint64_t reached = fReached.load();
    // If chunks 1 and 2 come first, they wait with fJoined at 0; chunk 0 then lets the loop append
    // all three in order.
    while (fJoined < fWaiting.size() && fWaiting[static_cast<std::size_t>(fJoined)]) {
        std::optional<TChunkLevels>& chunk = fWaiting[static_cast<std::size_t>(fJoined)];
        Append(*chunk);
        chunk.reset();
        reached = std::max(reached, fChunkEnds[static_cast<std::size_t>(fJoined)]);
        ++fJoined;
    }
    if (fJoined == fWaiting.size()) {
        // The entry open at the end runs to the log's end.
        if (fOpen) {
            fRanges.back().End = fLogSize;
            fOpen = false;
        }
        reached = fLogSize;
        fComplete.store(true);
    }
    fReached.store(reached);
}

void TLevelRanges::Append(const TChunkLevels& Chunk) {
    // A chunk without a head only continues the entry before it, so an open entry stays open
    // through it.
    if (fOpen && Chunk.FirstHead) {
        fRanges.back().End = *Chunk.FirstHead;
        fOpen = false;
    }
    for (const TLevelRange& range : Chunk.Ranges) {
        // A level of value 3 at offset 0x1000 packs to 0x0300000000001000.
        fRanges.push_back(
            {(range.Start & kOffsetMask) | (static_cast<std::uint64_t>(range.Level) << 56),
             range.End});
        fOpen = range.End == TChunkLevels::kOpen;
    }
}

TLevelRange TLevelRanges::Closed(const TPacked& Range) const noexcept {
    TLevelRange range = Range.Unpacked();
    // The marker is replaced by the reach at the time of the call, so the same entry may come back
    // later with a larger End.
    if (range.End == TChunkLevels::kOpen) {
        range.End = fReached.load();
    }
    return range;
}

std::optional<TLevelRange> TLevelRanges::At(std::uint64_t Offset) const {
    const std::lock_guard lock(fMutex);
    if (Offset >= fReached.load()) {
        return std::nullopt;
    }
    // The last range that starts at or before Offset.
    const auto after = std::upper_bound(
        fRanges.begin(), fRanges.end(), Offset,
        [](std::uint64_t Value, const TPacked& Range) { return Value < Range.Start(); });
    if (after == fRanges.begin()) {
        return std::nullopt;
    }
    // The last start at or before Offset is not enough, as entries below warning leave gaps: with
    // ranges [200, 300) and [500, 600), offset 350 lands on the first, and its End rules it out.
    const TPacked& range = *(after - 1);
    if (range.End != TChunkLevels::kOpen && Offset >= range.End) {
        return std::nullopt;
    }
    return Closed(range);
}

std::optional<TLevelRange> TLevelRanges::NextFrom(std::uint64_t From, ELevel Least) const {
    const std::lock_guard lock(fMutex);
    auto at = std::lower_bound(
        fRanges.begin(), fRanges.end(), From,
        [](const TPacked& Range, std::uint64_t Value) { return Range.Start() < Value; });
    for (; at != fRanges.end(); ++at) {
        if (at->Level() >= Least) {
            return Closed(*at);
        }
    }
    return std::nullopt;
}

std::optional<TLevelRange> TLevelRanges::PreviousBefore(std::uint64_t Before, ELevel Least) const {
    const std::lock_guard lock(fMutex);
    // Lands on the first start not below Before, so stepping back before the first test leaves out
    // a range that starts exactly at Before.
    auto at = std::lower_bound(
        fRanges.begin(), fRanges.end(), Before,
        [](const TPacked& Range, std::uint64_t Value) { return Range.Start() < Value; });
    while (at != fRanges.begin()) {
        --at;
        if (at->Level() >= Least) {
            return Closed(*at);
        }
    }
    return std::nullopt;
}

std::size_t TLevelRanges::Count() const {
    const std::lock_guard lock(fMutex);
    return fRanges.size();
}

std::size_t TLevelRanges::MemoryBytes() const {
    const std::lock_guard lock(fMutex);
    return fRanges.capacity() * sizeof(TPacked);
}

std::vector<TLevelRange> TLevelRanges::All() const {
    const std::lock_guard lock(fMutex);
    std::vector<TLevelRange> all;
    all.reserve(fRanges.size());
    for (const TPacked& range : fRanges) {
        all.push_back(Closed(range));
    }
    return all;
}

} // namespace vortelle
