/*
 * Turns the timestamps of a log's lines into timed entries, one chunk at a time, and feeds them to
 * shared time buckets. ScanChunkTimes touches no shared state, so workers can scan different
 * chunks at once; they then hand each result to TTimeRecorder::Record. Dated times go straight
 * into the buckets, while bare times of day wait until the chunks before them are in, because
 * their day depends on what came earlier.
 */
#include "logcore/ChunkTimes.h"

#include "logcore/LineBreaks.h"
#include "logcore/LineLevel.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace vortelle {

TChunkTimes ScanChunkTimes(const TTimeForm& Form, std::span<const std::uint8_t> Bytes,
                           std::uint64_t Start, std::uint64_t End, bool MidLine,
                           std::span<const TLevelRange> Levels, std::size_t BlockBytes) {
    TChunkTimes found;
    if (Form.FormCount() == 0) {
        return found;
    }
    const std::uint8_t* data = Bytes.data();
    const std::size_t size = Bytes.size();
    // The cursor stops at the chunk's end, though the bytes may run on; the rest only serves to
    // complete a timestamp cut there.
    const auto inChunk = static_cast<std::size_t>(std::min<std::uint64_t>(End - Start, size));
    const bool countDays = Form.UnsaidDate();
    TDayCounter days(TChunkTimes::kDayThreshold);
    // About as many entries as lines of a typical log's length: grown
    // seldom, and not at all for most chunks.
    found.Entries.reserve(inChunk / 96 + 16);
    TLineCursor lines(data, 0, inChunk, size, BlockBytes);
    TCursorLine line;
    // The line the chunk starts inside is dropped here, since the chunk that holds its head
    // accounts for it.
    if (MidLine) {
        lines.Next(line);
    }
    std::size_t level = 0;
    std::size_t hint = 0;
    TTimeMemo memo;
    while (lines.Next(line)) {
        // A timestamp lies within a line's first kLevelBytes, which may reach
        // past the chunk's end when the line is cut there.
        const std::size_t reach = std::min(size, line.Start + kLevelBytes);
        std::size_t lineEnd = std::min(line.End, reach);
        if (line.End == inChunk && inChunk < reach) {
            lineEnd = FindBreakByte(data, inChunk, reach);
        }
        const std::optional<TLogTime> time =
            Form.TimeOf(std::string_view(reinterpret_cast<const char*>(data + line.Start),
                                         lineEnd - line.Start),
                        hint, memo);
        if (!time) {
            continue;
        }
        const std::uint64_t head = Start + line.Start;
        // Lines and ranges both ascend by offset, so one forward pass pairs them. Ranges whose
        // head line has no time are passed over.
        while (level < Levels.size() && Levels[level].Start < head) {
            ++level;
        }
        const ELevel own = level < Levels.size() && Levels[level].Start == head
                               ? Levels[level].Level
                               : ELevel::None;
        std::int64_t micros = time->Micros;
        if (countDays) {
            // The first and last times are kept without day steps, because Join compares them
            // across chunk borders. With 23:59 followed by 00:01 in one chunk, the second entry
            // lands on day 1, but LastOfDay stays 00:01.
            if (found.Entries.empty()) {
                found.FirstOfDay = micros;
            }
            found.LastOfDay = micros;
            micros = days.Next(*time).Micros;
        }
        found.Entries.push_back({head, own, micros});
    }
    found.Days = days.Days();
    return found;
}

TTimeRecorder::TTimeRecorder(TTimeForm Form, std::shared_ptr<TTimeBuckets> Buckets,
                             std::uint64_t ChunkCount)
    : fForm(Form), fBuckets(std::move(Buckets)),
      fWaiting(fForm.UnsaidDate() ? static_cast<std::size_t>(ChunkCount) : 0) {
    fBuckets->Clear();
    fChunkCount = ChunkCount;
    // With no chunks, Record is never due, so completion has to be set here.
    if (ChunkCount == 0) {
        fBuckets->SetComplete(true);
    }
}

// Runs under fMutex and in file order. A chunk without entries leaves the last time as it was, so
// the next comparison reaches across it. After 23:50, a chunk starting at 00:10 is below 11:50 and
// adds a day; after 14:00, one starting at 13:59 is not below 02:00 and adds none.
void TTimeRecorder::Join(TChunkTimes& Found) {
    if (Found.Entries.empty()) {
        return;
    }
    // The day of the chunk's first time follows the last time of the chunks
    // before it, as one counter walking the log in order would have it.
    if (fAny && Found.FirstOfDay < fLastOfDay - TChunkTimes::kDayThreshold) {
        ++fDays;
    }
    for (TTimedEntry& entry : Found.Entries) {
        entry.Micros += fDays * kMicrosPerDay;
    }
    // Added only after the shift, as the entries already contain the chunk's own steps.
    fDays += Found.Days;
    fLastOfDay = Found.LastOfDay;
    fAny = true;
    fBuckets->Add(Found.Entries);
}

void TTimeRecorder::Record(std::uint64_t Index, TChunkTimes Found) {
    if (!fForm.UnsaidDate()) {
        fBuckets->Add(Found.Entries);
        const std::lock_guard lock(fMutex);
        // Counted after the chunk's Add has returned, so the last count means the buckets have
        // received every chunk.
        if (++fRecorded == fChunkCount) {
            fBuckets->SetComplete(true);
        }
        return;
    }
    const std::lock_guard lock(fMutex);
    fWaiting[static_cast<std::size_t>(Index)] = std::move(Found);
    // Joins the unbroken run of chunks that are in. If they finish as 2, 0, 1, then 2 waits, 0
    // joins at once, and 1 brings 2 along. A chunk with no entries must be recorded too, or those
    // after it would wait forever.
    while (fJoined < fWaiting.size() && fWaiting[static_cast<std::size_t>(fJoined)]) {
        std::optional<TChunkTimes>& chunk = fWaiting[static_cast<std::size_t>(fJoined)];
        Join(*chunk);
        chunk.reset();
        ++fJoined;
    }
    if (fJoined == fWaiting.size()) {
        fBuckets->SetComplete(true);
    }
}

} // namespace vortelle
