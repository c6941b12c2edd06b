#pragma once

// Going to a time: the first entry in file order whose time is at or after a
// time the user typed, found in a large log through its time buckets (the
// first bucket whose greatest time reaches it, then on, each read again) or
// in a small log's lines, and where the log begins and ends in time when no
// entry is there.

#include "logcore/LogTime.h"
#include "logcore/TimeBuckets.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vortelle {

class TLogDocument;

// The times of a log's lines walked in order: a time of day alone is put on
// the day TDayCounter counts, from the day of Start on.
class TTimeWalk {
public:
    // Starts on the day of Start (a time on the civil scale; for a dated
    // form only its presence matters), whose time of day the next line's is
    // compared with; none: the log's first line.
    explicit TTimeWalk(const TTimeForm& Form,
                       std::optional<std::int64_t> Start = std::nullopt) noexcept;
    // The time of Line, the next line in order; none when it has none.
    std::optional<std::int64_t> Next(std::string_view Line) noexcept;

private:
    const TTimeForm* fForm;
    TTimeMemo fMemo;
    bool fCountDays;
    bool fAny = false;
    std::int64_t fDay = 0;
    std::int64_t fLast = 0;
};

// Where a log begins and ends in time: its first entry's time (in file
// order), the least and the greatest of all.
struct TLogTimes {
    std::int64_t First = 0;
    std::int64_t Min = 0;
    std::int64_t Max = 0;
};
// None when no bucket holds an entry.
std::optional<TLogTimes> LogTimesOf(std::span<const TTimeBucket> Buckets) noexcept;

// The outcome of going to a time.
struct TTimeSeek {
    enum class EOutcome : std::uint8_t {
        Found,       // Head is the entry's head line's byte (or unit)
        BeforeStart, // the whole time asked for is before the log's least time
        AfterEnd,    // no entry is at or after the time
        NoTimes,     // no line of the log has a time
    };
    EOutcome Outcome = EOutcome::NoTimes;
    std::uint64_t Head = 0;
    // The log's times (Found, BeforeStart, AfterEnd).
    TLogTimes Times;
    // The time looked for, on the log's day for a time of day alone.
    TTimeQuery Query;
};

// The query on the log's days, and whether it lies outside Times: a time of
// day alone on the day of the log's first entry (the next when the log
// starts after it).
TTimeSeek JudgeTimeQuery(const TTimeQuery& Query, const TLogTimes& Times) noexcept;

// Goes to Query in Document through Buckets (complete, recorded with Form).
// Throws the document's read errors.
TTimeSeek SeekTime(const TLogDocument& Document, const TTimeForm& Form, const TTimeBuckets& Buckets,
                   const TTimeQuery& Query);

// Goes to Query in a small log whose lines' times, in order, are Times
// (each with its line's start).
struct TLineTime {
    std::uint64_t Start = 0;
    std::int64_t Micros = 0;
};
TTimeSeek SeekTime(std::span<const TLineTime> Times, const TTimeQuery& Query);

// A time as a badge or a message shows it: "2026-12-14 14:32:05.120", or
// "14:32:05.120" when the log leaves the date unsaid (with " (day 2)" past
// its first day).
std::u16string TimeText(std::int64_t Micros, bool UnsaidDate);
// A span of time: "+00:03:12.405", "-00:00:01.000", "+1d 02:00:00.000".
std::u16string SpanText(std::int64_t Micros);

} // namespace vortelle
