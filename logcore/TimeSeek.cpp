/*
 * Finds the first entry in file order whose time reaches a queried time, and writes times and
 * spans as text. Both SeekTime forms first compare the query with the log's least and greatest
 * times through JudgeTimeQuery, and search for an entry when that says Found. For a large log the
 * buckets pick out the stretch of bytes to read, and TTimeWalk goes through its lines with a
 * running day count; where the line times are already at hand, a plain scan does.
 */
#include "logcore/TimeSeek.h"

#include "logcore/ChunkTimes.h"
#include "logcore/LineBreaks.h"
#include "logcore/LineCursor.h"
#include "logcore/LineLevel.h"
#include "logcore/LogDocument.h"

#include <algorithm>
#include <cstdio>

namespace vortelle {

namespace {

// Rounds down for negative values too, where / rounds towards zero: -1 by 10 gives -(10 / 10) =
// -1, not 0. By must be positive.
std::int64_t FloorDiv(std::int64_t Value, std::int64_t By) noexcept {
    return Value >= 0 ? Value / By : -((-Value + By - 1) / By);
}

} // namespace

// Form is kept by pointer and must outlive the walk. Start is split into a day and a time of day,
// so the count can be taken up in the middle of a log.
TTimeWalk::TTimeWalk(const TTimeForm& Form, std::optional<std::int64_t> Start) noexcept
    : fForm(&Form), fCountDays(Form.UnsaidDate()) {
    if (Start) {
        fAny = true;
        fDay = FloorDiv(*Start, kMicrosPerDay);
        fLast = *Start - fDay * kMicrosPerDay;
    }
}

std::optional<std::int64_t> TTimeWalk::Next(std::string_view Line) noexcept {
    const std::optional<TLogTime> time = fForm->TimeOf(Line, fMemo);
    if (!time) {
        return std::nullopt;
    }
    if (!fCountDays) {
        return time->Micros;
    }
    // As TDayCounter counts: a day more when the time of day goes back by
    // more than the threshold.
    if (fAny && time->Micros < fLast - TChunkTimes::kDayThreshold) {
        ++fDay;
    }
    fAny = true;
    fLast = time->Micros;
    return time->Micros + fDay * kMicrosPerDay;
}

// Buckets must be in file order: First comes from the first one that holds an entry, while Min and
// Max are gathered from all that do.
std::optional<TLogTimes> LogTimesOf(std::span<const TTimeBucket> Buckets) noexcept {
    std::optional<TLogTimes> times;
    for (const TTimeBucket& bucket : Buckets) {
        if (bucket.Entries() == 0) {
            continue;
        }
        if (!times) {
            times = TLogTimes{bucket.First, bucket.Min, bucket.Max};
        } else {
            times->Min = std::min(times->Min, bucket.Min);
            times->Max = std::max(times->Max, bucket.Max);
        }
    }
    return times;
}

// Found means that the log has an entry at or after the query's first moment, not that one lies
// inside the query: with entries at 10:00 and 12:00, a query for 11:00 is Found, and the seek then
// looks for the 12:00 entry.
TTimeSeek JudgeTimeQuery(const TTimeQuery& Query, const TLogTimes& Times) noexcept {
    TTimeSeek seek;
    seek.Times = Times;
    seek.Query = OnLogDay(Query, TLogTime{Times.First, false});
    if (seek.Query.FirstMicros() > Times.Max) {
        seek.Outcome = TTimeSeek::EOutcome::AfterEnd;
    } else if (seek.Query.LastMicros() < Times.Min) {
        seek.Outcome = TTimeSeek::EOutcome::BeforeStart;
    } else {
        seek.Outcome = TTimeSeek::EOutcome::Found;
    }
    return seek;
}

TTimeSeek SeekTime(const TLogDocument& Document, const TTimeForm& Form, const TTimeBuckets& Buckets,
                   const TTimeQuery& Query) {
    const std::vector<TTimeBucket> buckets = Buckets.Snapshot();
    const std::optional<TLogTimes> times = LogTimesOf(buckets);
    if (!times) {
        return {};
    }
    TTimeSeek seek = JudgeTimeQuery(Query, *times);
    if (seek.Outcome != TTimeSeek::EOutcome::Found) {
        return seek;
    }
    const std::int64_t target = seek.Query.FirstMicros();
    const std::uint64_t size = Document.Size();
    // The entries are in the bucket of their head line: the first bucket
    // whose greatest time reaches the target holds the first such entry in
    // file order, whatever order the log's times are in.
    for (std::size_t b = 0; b < buckets.size(); ++b) {
        const TTimeBucket& bucket = buckets[b];
        if (bucket.Entries() == 0 || bucket.Max < target) {
            continue;
        }
        const std::uint64_t from = Buckets.FirstUnit(b);
        const std::uint64_t to = std::min(size, Buckets.FirstUnit(b + 1));
        // One byte before, to tell whether the bucket starts inside a line,
        // and a cut head line read on far enough to read its time.
        const std::uint64_t low = from > 0 ? from - 1 : 0;
        const TPlainBytes plain = Document.ReadPlain(low, std::min(size, to + kLevelBytes));
        const std::uint8_t* data = plain.Data();
        const std::size_t bytes = plain.Size();
        const auto first = static_cast<std::size_t>(from - low);
        const auto inBucket = static_cast<std::size_t>(to - low);
        TLineCursor lines(data, first, inBucket, bytes);
        TCursorLine line;
        if (from > 0 && !IsBreakByte(data[0])) {
            // The bucket starts inside a line that the bucket before holds.
            lines.Next(line);
        }
        // The bucket's first timed line is its First: the days count on
        // from it.
        TTimeWalk walk(Form, bucket.First);
        while (lines.Next(line)) {
            const std::size_t reach = std::min(bytes, line.Start + kLevelBytes);
            std::size_t lineEnd = std::min(line.End, reach);
            // A line that ends at the bucket's edge may just have been cut there by the cursor's
            // bound; its real end is looked for in the bytes read beyond, but no further than
            // kLevelBytes from its start.
            if (line.End == inBucket && inBucket < reach) {
                lineEnd = FindBreakByte(data, inBucket, reach);
            }
            const std::optional<std::int64_t> micros = walk.Next(std::string_view(
                reinterpret_cast<const char*>(data + line.Start), lineEnd - line.Start));
            if (micros && *micros >= target) {
                // Offsets in data count from low: with from at 1000, low is 999, and a line
                // starting at index 1 has its head at 1000.
                seek.Head = low + line.Start;
                return seek;
            }
        }
    }
    // The buckets said an entry is there and the log's lines say otherwise:
    // the file is not what was recorded.
    seek.Outcome = TTimeSeek::EOutcome::AfterEnd;
    return seek;
}

// Times may go back within a log, so the extremes take a full pass and the search below goes in
// order rather than by halves.
TTimeSeek SeekTime(std::span<const TLineTime> Times, const TTimeQuery& Query) {
    if (Times.empty()) {
        return {};
    }
    TLogTimes times{Times.front().Micros, Times.front().Micros, Times.front().Micros};
    for (const TLineTime& time : Times) {
        times.Min = std::min(times.Min, time.Micros);
        times.Max = std::max(times.Max, time.Micros);
    }
    TTimeSeek seek = JudgeTimeQuery(Query, times);
    if (seek.Outcome == TTimeSeek::EOutcome::Found) {
        const auto found = std::find_if(Times.begin(), Times.end(), [&](const TLineTime& Time) {
            return Time.Micros >= seek.Query.FirstMicros();
        });
        // found is not the end here: Found means that the greatest time reaches the query's first
        // moment.
        seek.Head = found->Start;
    }
    return seek;
}

namespace {

std::u16string Ascii(const char* Text) {
    std::u16string text;
    for (; *Text != 0; ++Text) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*Text)));
    }
    return text;
}

// The civil date of Days after 1970-01-01 (the proleptic Gregorian calendar).
void CivilFromDays(std::int64_t Days, std::int64_t& Year, unsigned& Month, unsigned& Day) {
    // Years are counted from 1 March here, which puts the leap day last, in eras of 400 years or
    // 146097 days. For Days = 0, z is 719468, era 4, doe 135080, yoe 369 and doy 306; mp is then
    // 10, which gives 1 January 1970.
    const std::int64_t z = Days + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    Day = doy - (153 * mp + 2) / 5 + 1;
    Month = mp < 10 ? mp + 3 : mp - 9;
    Year = static_cast<std::int64_t>(yoe) + era * 400 + (Month <= 2 ? 1 : 0);
}

std::u16string ClockText(std::int64_t MicrosOfDay) {
    // MicrosOfDay must lie within one day and not be negative. What is below a millisecond is cut
    // off, not rounded: 3723004567 gives 01:02:03.004.
    const std::int64_t millis = MicrosOfDay / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(millis / 3600000),
                  static_cast<int>(millis / 60000 % 60), static_cast<int>(millis / 1000 % 60),
                  static_cast<int>(millis % 1000));
    return Ascii(text);
}

} // namespace

std::u16string TimeText(std::int64_t Micros, bool UnsaidDate) {
    // Rounding down keeps the clock part from going negative: -1 gives day -1 and 23:59:59.999.
    const std::int64_t days = FloorDiv(Micros, kMicrosPerDay);
    const std::u16string clock = ClockText(Micros - days * kMicrosPerDay);
    if (UnsaidDate) {
        if (days == 0) {
            return clock;
        }
        return clock + Ascii(" (day ") + Ascii(std::to_string(days + 1).c_str()) + u')';
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    char date[32];
    std::snprintf(date, sizeof date, "%04lld-%02u-%02u ", static_cast<long long>(year), month, day);
    return Ascii(date) + clock;
}

std::u16string SpanText(std::int64_t Micros) {
    const bool back = Micros < 0;
    // Negated as unsigned, since the least 64-bit value has no positive counterpart. -90061000000
    // comes out as "-1d 01:01:01.000".
    const std::uint64_t span =
        back ? 0 - static_cast<std::uint64_t>(Micros) : static_cast<std::uint64_t>(Micros);
    const auto days = static_cast<std::int64_t>(span / kMicrosPerDay);
    std::u16string text(1, back ? u'-' : u'+');
    if (days > 0) {
        text += Ascii(std::to_string(days).c_str()) + u"d ";
    }
    return text + ClockText(static_cast<std::int64_t>(span % kMicrosPerDay));
}

} // namespace vortelle
