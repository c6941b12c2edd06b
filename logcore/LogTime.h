#pragma once

// The times of a log's lines: the form the log writes its timestamps in and
// where they stand in a line (learnt from the log itself), a line's time on
// one civil scale, the days of a log whose times leave the date unsaid, and
// the times a user types to go to or to cut a log.

#include "logcore/LineLevel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vortelle {

inline constexpr std::int64_t kMicrosPerSecond = 1000000;
inline constexpr std::int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;

// A time on a civil scale: microseconds since 1970-01-01 00:00:00 as a wall
// clock shows it, without a zone. A zoned or Unix time is put on this scale
// in the local zone (TZ), so that it compares with times written without a
// zone as they are written. A time of day alone is on day 0 plus the days a
// TDayCounter counted.
struct TLogTime {
    std::int64_t Micros = 0;
    // Whether the time was written with a zone (or as Unix time) and has been
    // put into the local zone.
    bool Zoned = false;

    friend bool operator==(const TLogTime&, const TLogTime&) = default;
};

// The form of a timestamp.
enum class ETimeForm : std::uint8_t {
    None,
    Iso,         // 2026-12-14T08:00:00.123+01:00, 2026-12-14 08:00:00,123
    Slashed,     // 2026/12/14 08:00:00
    Dotted,      // 14.12.2026 08:00:00
    UsClock,     // 12/14/2026 08:00:00 PM, 12/14/2026 8:00:00 AM
    Apache,      // 14/Dec/2026:08:00:00 +0100
    Syslog,      // Dec 14 08:00:00 (no year)
    Glog,        // 1214 08:00:00.123456 after a level letter (no year)
    Logcat,      // 12-14 08:00:00.123 (no year)
    TimeOfDay,   // 08:00:00.123 (no date)
    UnixSeconds, // 1797235200, 1797235200.123
    UnixMillis,  // 1797235200123
};

// Where a timestamp stands in a line.
enum class ETimePlace : std::uint8_t {
    Start,       // the line's first byte (after a byte order mark)
    AfterPri,    // after a syslog "<PRI>" and a version digit ("<34>1 ")
    AfterLetter, // after a level letter ("E1214 08:00:00.123456")
    Bracket,     // after the Nth '[' of the line
    Field,       // a JSON "timestamp"/"time"/"@t"/"ts" or a logfmt time=/ts= value
    Offset,      // at a fixed byte offset
};

// The year a timestamp without a year is taken to be in: the local year now.
int CurrentLocalYear() noexcept;

// The offset in seconds of the local zone (TZ) from UTC at UtcSeconds after
// 1970-01-01 00:00:00 UTC; 0 when the C library cannot say.
std::int64_t LocalOffsetSeconds(std::int64_t UtcSeconds) noexcept;

// The heads of the timestamps read last, one for each form of a log (their
// bytes up to the end of the seconds field, and what they say), which a
// TTimeForm reads a line's time with:
// consecutive lines of a log mostly share their time up to the second, so a
// line whose timestamp starts with the same bytes in the same form takes
// what they say and only the rest (the fraction, a zone) is read. One per
// thread; any TTimeForm may use it, in any order of lines, and gets the same
// times as without it (it only saves work when lines come in file order).
class TTimeMemo {
public:
    TTimeMemo() noexcept = default;
    TTimeMemo(const TTimeMemo&) = default;
    TTimeMemo& operator=(const TTimeMemo&) = default;
    // Wipes the log's bytes it keeps.
    ~TTimeMemo();

private:
    friend class TTimeForm;

    // A head read by one of a form's timestamp forms (the form and the year
    // assumed that read it; None when none was kept) and what it says.
    struct THead {
        ETimeForm Form = ETimeForm::None;
        int Year = 0;
        // Its bytes: a head is 20 at most (Apache's "14/Dec/2026:08:00:00").
        std::array<char, 24> Bytes{};
        std::size_t Size = 0;
        int StampYear = 0;
        unsigned Month = 0;
        unsigned Day = 0;
        unsigned Hour = 0;
        unsigned Minute = 0;
        unsigned Second = 0;
        std::int64_t UnixSeconds = 0;
        // Its whole seconds on the civil scale before a zone, when its date
        // and clock are valid ones.
        std::optional<std::int64_t> Seconds;
    };
    // One per form of a log (by its index), for logs whose forms take turns.
    std::array<THead, 8> fHeads{};
};

// The timestamp form of a log and a line's time in it.
class TTimeForm {
public:
    // Distinct (form, place) pairs counted while learning.
    static constexpr std::size_t kMaxCandidates = 16;
    // Forms used at once: a log that several services write into one file
    // has a few, each on its own lines.
    static constexpr std::size_t kMaxForms = 8;
    // How far into a line a timestamp at a fixed offset is looked for.
    static constexpr std::size_t kOffsetBytes = 64;

    // A form that has learnt nothing: no line has a time. Year is the year
    // assumed for timestamps that leave it unsaid.
    explicit TTimeForm(int Year = CurrentLocalYear()) noexcept : fYear(Year) {}

    // Learns the form from Samples (lines without their breaks, in any
    // order): the form and place most lines have a timestamp in, and up to
    // kMaxForms - 1 more that at least an eighth as many lines have (dated
    // ones when the first is dated, times of day alone when it is one). May
    // be called again
    // with more samples; allocates nothing.
    void Learn(std::span<const std::string_view> Samples) noexcept;
    void Learn(std::string_view Sample) noexcept;

    // The form and place most lines have.
    ETimeForm Form() const noexcept { return fForms[0].Form; }
    ETimePlace Place() const noexcept { return fForms[0].Place; }
    // The forms used (0 when none was learnt), the first being Form().
    std::size_t FormCount() const noexcept { return fFormCount; }
    ETimeForm FormAt(std::size_t Index) const noexcept { return fForms[Index].Form; }
    // Whether the timestamps leave the date unsaid (a time of day alone):
    // TDayCounter counts the days.
    bool UnsaidDate() const noexcept { return Form() == ETimeForm::TimeOfDay; }
    // Whether any form used leaves the year unsaid: Year() is assumed.
    bool UnsaidYear() const noexcept;
    // Whether most of the first form's lines carry a zone (or are Unix times).
    bool Zoned() const noexcept { return fZoned; }
    int Year() const noexcept { return fYear; }

    // The time of Line's timestamp in the first learnt form and place that
    // reads one; none when
    // the line has none (a continuation line) or it is no valid time.
    // Thread-safe once learnt, allocates nothing, reads no byte beyond the
    // first kLevelBytes of Line.
    std::optional<TLogTime> TimeOf(std::string_view Line) const noexcept;
    // The same, trying first the form Hint names (the one that read the line
    // before: a log writes runs of lines in one form), then the others in
    // order; Hint is set to the form that reads Line. The same time as
    // TimeOf(Line) for every line that only one form reads.
    std::optional<TLogTime> TimeOf(std::string_view Line, std::size_t& Hint) const noexcept;
    // The same as TimeOf(Line) and TimeOf(Line, Hint), reading the timestamp
    // through Memo (which it updates): faster on lines in file order.
    std::optional<TLogTime> TimeOf(std::string_view Line, TTimeMemo& Memo) const noexcept;
    std::optional<TLogTime> TimeOf(std::string_view Line, std::size_t& Hint,
                                   TTimeMemo& Memo) const noexcept;

private:
    struct TCandidate {
        ETimeForm Form = ETimeForm::None;
        ETimePlace Place = ETimePlace::Start;
        std::uint16_t Where = 0;
        std::uint32_t Lines = 0;
        std::uint32_t ZonedLines = 0;
    };

    void Choose() noexcept;
    // The time of the Index-th form's timestamp in Line (its head), through
    // Memo.
    std::optional<TLogTime> ReadThrough(std::string_view Line, std::size_t Index,
                                        TTimeMemo& Memo) const noexcept;

    std::array<TCandidate, kMaxCandidates> fCandidates{};
    std::size_t fCandidateCount = 0;
    // The forms used, most lines first; Where is the bracket's ordinal for
    // Bracket, the byte offset for Offset.
    std::array<TCandidate, kMaxForms> fForms{};
    std::size_t fFormCount = 0;
    bool fZoned = false;
    int fYear;
};

// Counts the days of a log whose timestamps are times of day alone: walks
// its times in order and adds a day each time the time of day goes back by
// more than Threshold (a log over midnight); a clock set back by less stays
// on the same day.
class TDayCounter {
public:
    explicit TDayCounter(std::int64_t Threshold = 12 * 3600 * kMicrosPerSecond) noexcept
        : fThreshold(Threshold) {}

    // TimeOfDay (a time on day 0, the next line's in order) on the day
    // counted so far.
    TLogTime Next(TLogTime TimeOfDay) noexcept;
    // The days added so far.
    std::int64_t Days() const noexcept { return fDays; }

private:
    std::int64_t fThreshold;
    std::int64_t fDays = 0;
    std::int64_t fLast = 0;
    bool fAny = false;
};

// How much of a time a user's time gives.
enum class ETimePrecision : std::uint8_t { Day, Minute, Second, Fraction };

// A time a user typed.
struct TTimeQuery {
    // The earliest time it covers (zoned ones put into the local zone; a time
    // of day alone on day 0).
    TLogTime Value;
    ETimePrecision Precision = ETimePrecision::Second;
    // The fraction's digits given (Fraction).
    int FractionDigits = 0;
    bool HasDate = false;

    // How long a span the query covers: a minute for "14:32", a millisecond
    // for "14:32:05.120".
    std::int64_t SpanMicros() const noexcept;
    // The first and the last microsecond covered: a bound is inclusive at the
    // precision given ("--until 14:32" includes 14:32:59.999999).
    std::int64_t FirstMicros() const noexcept { return Value.Micros; }
    std::int64_t LastMicros() const noexcept { return Value.Micros + SpanMicros() - 1; }
};

// Parses a user's time: "14:32", "14:32:05", "14:32:05.120", "2026-12-14",
// "2026-12-14 14:32" (or with 'T'), with seconds, a fraction and a zone
// ("Z", "+01:00", "+0100"). None when Text is none of these.
std::optional<TTimeQuery> ParseTimeQuery(std::string_view Text) noexcept;

// Query with a date: the query. A time of day alone: that time on the day of
// LogFirst (the log's first time), or on the next day when the log starts
// after it.
TTimeQuery OnLogDay(const TTimeQuery& Query, TLogTime LogFirst) noexcept;

} // namespace vortelle
