// Times of real-shaped log lines: the form learnt from the log, each line's
// time on the civil scale (zoned and Unix times in the local zone), the days
// of a log of times of day alone, and the times a user types.

#include "logcore/LogTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vortelle {
namespace {

// The civil time as microseconds, from the C library's timegm (_mkgmtime on
// Windows): a second implementation of the calendar.
std::int64_t Civil(int Year, int Month, int Day, int Hour, int Minute, int Second,
                   std::int64_t Micros = 0) {
    // The fields left at zero matter too: tm_isdst stays 0, so no summer time is taken off the
    // result.
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so December 2026 goes in as year 126 and month
    // 11.
    tm.tm_year = Year - 1900;
    tm.tm_mon = Month - 1;
    tm.tm_mday = Day;
    tm.tm_hour = Hour;
    tm.tm_min = Minute;
    tm.tm_sec = Second;
#ifdef _WIN32
    const std::time_t seconds = _mkgmtime(&tm);
#else
    const std::time_t seconds = timegm(&tm);
#endif
    // The seconds are widened to 64 bits before the multiplication, since time_t may be narrower.
    // Civil(2026, 12, 14, 8, 0, 0) is 1797235200 seconds, the number the Unix-time cases below
    // spell out, so both notations must land on the same instant.
    return static_cast<std::int64_t>(seconds) * kMicrosPerSecond + Micros;
}

// Microseconds since midnight, with no date: the scale a log of times of day alone is read on.
// OfDay(8, 0, 0, 123000) is 28800 seconds and 123000 microseconds, 28800123000 in all, which needs
// more than 32 bits.
std::int64_t OfDay(int Hour, int Minute, int Second, std::int64_t Micros = 0) {
    return ((Hour * 60 + Minute) * 60 + Second) * kMicrosPerSecond + Micros;
}

// Sets TZ for one test and puts the old one back.
class TZone {
public:
    // The old value is copied into a string before Set runs, because the pointer from getenv may
    // go stale once the environment is changed.
    explicit TZone(const char* Zone) {
        if (const char* old = std::getenv("TZ")) {
            fOld = old;
        }
        Set(Zone);
    }
    // Runs on an early return from a failed ASSERT as well, so one test's zone does not leak into
    // the next. A TZ that was not set before is unset again, not left empty.
    ~TZone() { Set(fOld ? fOld->c_str() : nullptr); }
    // A copy would put the old zone back a second time, possibly in the middle of another test.
    TZone(const TZone&) = delete;
    TZone& operator=(const TZone&) = delete;

private:
    // TZ set to Zone, or unset for none.
    static void Set(const char* Zone) {
#ifdef _WIN32
        // On Windows an empty value removes the variable, so this one call covers both setting and
        // unsetting.
        _putenv_s("TZ", Zone ? Zone : "");
        _tzset();
#else
        if (Zone) {
            setenv("TZ", Zone, 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps its own parsed copy of TZ. Without this call a later local-time
        // conversion may still use the zone from before.
        tzset();
#endif
    }

    // Empty when TZ was not set at all, which is a different state from TZ set to an empty string.
    std::optional<std::string> fOld;
};

// One line of a log with the form, place and time expected of it. Two tests share the table: one
// reads it in UTC, the other three hours east, where just the Zoned times move.
struct TCase {
    std::string_view Line;
    ETimeForm Form;
    ETimePlace Place;
    // The expected time on the civil scale in TZ=UTC; none for a line whose
    // timestamp is no valid time.
    std::optional<std::int64_t> Micros;
    // True for a line that fixes an instant, by a written zone or as a Unix time. It also tells
    // the second test whether to add the local offset to Micros.
    bool Zoned = false;
    // The line the form is learnt from when not Line itself (a line whose
    // timestamp is no valid time shows no form).
    std::string_view LearntFrom = {};
};

// The year given to each form that reads this table, so expectations for syslog, glog and logcat
// lines do not depend on when the test runs. It is no leap year, which the Feb 29 syslog case
// needs.
constexpr int kYear = 2026;

const std::vector<TCase>& Cases() {
    using enum ETimeForm;
    using P = ETimePlace;
    // Built once, on the first call; the views in it point at string literals, so they stay valid.
    // Worked cases: 23:59:59.123456789 at -0230 is 02:29:59 UTC on the next day, and its fraction
    // is cut, not rounded, to 123456 microseconds. In "08:00:00 -12 items" the -12 is no zone, so
    // the time stays as written. 12:00:00 AM is hour 0 and 12:30:00 PM is hour 12.
    static const std::vector<TCase> cases = {
        // ISO 8601, 'T' or space, fractions of any length, zones.
        {"2026-12-14T08:00:00Z INFO started", Iso, P::Start, Civil(2026, 12, 14, 8, 0, 0), true},
        {"2026-12-14T08:00:00.1+01:00 x", Iso, P::Start, Civil(2026, 12, 14, 7, 0, 0, 100000),
         true},
        {"2026-12-14 08:00:00,123 WARN [main] x", Iso, P::Start,
         Civil(2026, 12, 14, 8, 0, 0, 123000)},
        {"2026-12-14 23:59:59.123456789 -0230 x", Iso, P::Start,
         Civil(2026, 12, 15, 2, 29, 59, 123456), true},
        {"2026-12-31T23:30:00-01:00 x", Iso, P::Start, Civil(2027, 1, 1, 0, 30, 0), true},
        {"2026-12-14 08:00:00 -12 items", Iso, P::Start, Civil(2026, 12, 14, 8, 0, 0)},
        {"2026-12-14 08:00 up", Iso, P::Start, Civil(2026, 12, 14, 8, 0, 0)},
        {"\xEF\xBB\xBF"
         "2026-01-31 00:00:00 first",
         Iso, P::Start, Civil(2026, 1, 31, 0, 0, 0)},
        {"2028-02-29 12:00:00 leap", Iso, P::Start, Civil(2028, 2, 29, 12, 0, 0)},
        {"2027-02-29 12:00:00 no leap", Iso, P::Start, std::nullopt, false,
         "2026-12-14 08:00:00 x"},
        {"2026-04-31 12:00:00 no such day", Iso, P::Start, std::nullopt, false,
         "2026-12-14 08:00:00 x"},
        {"2026-12-14 24:00:00 no such hour", Iso, P::Start, std::nullopt, false,
         "2026-12-14 08:00:00 x"},
        {"[INFO] 2026-12-14 08:00:00.5 x", Iso, P::Offset, Civil(2026, 12, 14, 8, 0, 0, 500000)},
        {"[2026-12-14 08:00:00] [error] x", Iso, P::Bracket, Civil(2026, 12, 14, 8, 0, 0)},
        {"<34>1 2026-12-14T08:00:00.003Z host app - - x", Iso, P::AfterPri,
         Civil(2026, 12, 14, 8, 0, 0, 3000), true},
        {R"({"level":"info","timestamp":"2026-12-14T08:00:00.250Z","msg":"x"})", Iso, P::Field,
         Civil(2026, 12, 14, 8, 0, 0, 250000), true},
        {R"({"@t": "2026-12-14T09:00:00+01:00","@mt":"x"})", Iso, P::Field,
         Civil(2026, 12, 14, 8, 0, 0), true},
        {"level=info time=\"2026-12-14T08:00:00Z\" msg=x", Iso, P::Field,
         Civil(2026, 12, 14, 8, 0, 0), true},
        // Other dated forms.
        {"2026/12/14 08:00:00 [notice] x", Slashed, P::Start, Civil(2026, 12, 14, 8, 0, 0)},
        {"14.12.2026 08:00:00.7 x", Dotted, P::Start, Civil(2026, 12, 14, 8, 0, 0, 700000)},
        {"29.02.2024 23:59:59 x", Dotted, P::Start, Civil(2024, 2, 29, 23, 59, 59)},
        {"12/14/2026 08:00:00 PM Error x", UsClock, P::Start, Civil(2026, 12, 14, 20, 0, 0)},
        {"12/14/2026 12:00:00 AM x", UsClock, P::Start, Civil(2026, 12, 14, 0, 0, 0)},
        {"12/14/2026 12:30:00 PM x", UsClock, P::Start, Civil(2026, 12, 14, 12, 30, 0)},
        {"1/2/2026 9:05:07 AM x", UsClock, P::Start, Civil(2026, 1, 2, 9, 5, 7)},
        {"1/2/2026 13:05:07 PM x", UsClock, P::Start, std::nullopt, false, "1/2/2026 9:05:07 AM x"},
        {"10.0.0.1 - - [14/Dec/2026:08:00:00 +0100] \"GET / HTTP/1.1\" 200", Apache, P::Bracket,
         Civil(2026, 12, 14, 7, 0, 0), true},
        // No year: the year assumed.
        {"Dec 14 08:00:00 host sshd[12]: x", Syslog, P::Start, Civil(kYear, 12, 14, 8, 0, 0)},
        {"Dec  4 08:00:00 host x", Syslog, P::Start, Civil(kYear, 12, 4, 8, 0, 0)},
        {"<13>Feb 28 23:59:59 host x", Syslog, P::AfterPri, Civil(kYear, 2, 28, 23, 59, 59)},
        {"Feb 29 00:00:00 host x", Syslog, P::Start, std::nullopt, false,
         "Dec 14 08:00:00 host x"}, // 2026 is no leap year
        {"E1214 08:00:00.123456  1234 main.cc:12] x", Glog, P::AfterLetter,
         Civil(kYear, 12, 14, 8, 0, 0, 123456)},
        {"12-14 08:00:00.123  1234  1250 I Tag: x", Logcat, P::Start,
         Civil(kYear, 12, 14, 8, 0, 0, 123000)},
        // No date.
        {"08:00:00.123 [main] INFO x", TimeOfDay, P::Start, OfDay(8, 0, 0, 123000)},
        {"23:59:59 x", TimeOfDay, P::Start, OfDay(23, 59, 59)},
        // Unix time.
        {"1797235200 x", UnixSeconds, P::Start, Civil(2026, 12, 14, 8, 0, 0), true},
        {"1797235200.25 x", UnixSeconds, P::Start, Civil(2026, 12, 14, 8, 0, 0, 250000), true},
        {"1797235200123 x", UnixMillis, P::Start, Civil(2026, 12, 14, 8, 0, 0, 123000), true},
        {R"({"ts":1797235200.5,"level":"info"})", UnixSeconds, P::Field,
         Civil(2026, 12, 14, 8, 0, 0, 500000), true},
        {"ts=1797235200123 level=info", UnixMillis, P::Field, Civil(2026, 12, 14, 8, 0, 0, 123000),
         true},
    };
    return cases;
}

TEST(LogTime, TheFormOfEachLineAndItsTime) {
    // In UTC the local offset is 0, so zoned, Unix and zone-less lines can all be compared with
    // Civil values directly.
    const TZone utc("UTC0");
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(std::string(c.Line));
        TTimeForm form(kYear);
        // A line with an impossible date or hour would teach no form, so such a case learns from a
        // sound line of the same shape. The failure then comes from reading the time and not from
        // a missing form.
        form.Learn(c.LearntFrom.empty() ? c.Line : c.LearntFrom);
        EXPECT_EQ(form.Form(), c.Form);
        EXPECT_EQ(form.Place(), c.Place);
        const std::optional<TLogTime> time = form.TimeOf(c.Line);
        if (c.Micros) {
            ASSERT_TRUE(time.has_value());
            EXPECT_EQ(time->Micros, *c.Micros);
            EXPECT_EQ(time->Zoned, c.Zoned);
            // The form was learnt from a line of the same kind, so it must agree with the single
            // time on whether the log is zoned.
            EXPECT_EQ(form.Zoned(), c.Zoned);
        } else {
            EXPECT_FALSE(time.has_value());
        }
    }
}

TEST(LogTime, ZonedAndUnixTimesAreInTheLocalZoneZoneLessAsWritten) {
    // Three hours east of UTC, no daylight saving.
    const TZone east("XYZ-3");
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(std::string(c.Line));
        TTimeForm form(kYear);
        form.Learn(c.LearntFrom.empty() ? c.Line : c.LearntFrom);
        EXPECT_EQ(form.Form(), c.Form);
        EXPECT_EQ(form.Place(), c.Place);
        const std::optional<TLogTime> time = form.TimeOf(c.Line);
        // Fatal on purpose: the comparison below dereferences c.Micros, which is empty for the
        // lines without a valid time.
        ASSERT_EQ(time.has_value(), c.Micros.has_value());
        if (time) {
            // For "1797235200 x" the expected time is 11:00 on the civil scale, 08:00 UTC plus
            // three hours. "2026-12-14 08:00 up" stays at 08:00, as nothing says which zone it was
            // written in.
            EXPECT_EQ(time->Micros, *c.Micros + (c.Zoned ? 3 * 3600 * kMicrosPerSecond : 0));
        }
    }
}

// Both halves ask for the same second under different zones. An offset remembered from the first
// zone would give 0 in the second half, where -18000 is due, so a remembered offset must not
// outlive a change of TZ. The braces end the first zone before the second begins.
TEST(LogTime, LocalOffsetFollowsTz) {
    {
        const TZone utc("UTC0");
        EXPECT_EQ(LocalOffsetSeconds(1797235200), 0);
    }
    {
        const TZone west("ABC+5");
        EXPECT_EQ(LocalOffsetSeconds(1797235200), -5 * 3600);
    }
}

#ifndef _WIN32
// The offsets kept for a quarter hour change on the second the zone changes
// its offset, whichever way the seconds are asked for.
TEST(LogTime, LocalOffsetChangesOnTheSecondOfASummerTimeChange) {
    // M3.5.0 is the last Sunday of March, changing at 02:00 standard time by default; M10.5.0/3 is
    // the last Sunday of October at 03:00 summer time. Both are 01:00 UTC, so the offset goes from
    // 3600 to 7200 in spring and back in autumn.
    const TZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    // 2026-03-29 01:00:00 and 2026-10-25 01:00:00 UTC.
    for (const auto& [change, before, after] : {std::tuple{std::int64_t{1774746000}, 3600, 7200},
                                                std::tuple{std::int64_t{1792890000}, 7200, 3600}}) {
        SCOPED_TRACE(change);
        // A thousand seconds on each side is more than the 900 of a quarter hour, so the walk also
        // crosses into a neighbouring quarter. The second of the change itself already has the new
        // offset.
        for (std::int64_t s = change - 1000; s < change + 1000; ++s) {
            ASSERT_EQ(LocalOffsetSeconds(s), s < change ? before : after) << s;
        }
        // The comparison sees s before the decrement and the body sees it after, so this walks
        // from change + 999 down to change - 1000, the same seconds as above. Coming from the
        // later side, an offset kept from after the change must not be used before it.
        for (std::int64_t s = change + 1000; s-- > change - 1000;) {
            ASSERT_EQ(LocalOffsetSeconds(s), s < change ? before : after) << s;
        }
    }
}
#endif

// 2028 is a leap year, so Feb 29 is a time here, while the same text is none under kYear. The day
// and month are in the line, so just the year counts as unsaid.
TEST(LogTime, YearUnsaidIsTheOneAssumed) {
    TTimeForm form(2028);
    form.Learn("Feb 29 00:00:00 host x");
    EXPECT_TRUE(form.UnsaidYear());
    EXPECT_FALSE(form.UnsaidDate());
    EXPECT_EQ(form.Year(), 2028);
    const std::optional<TLogTime> time = form.TimeOf("Feb 29 00:00:00 host x");
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(time->Micros, Civil(2028, 2, 29, 0, 0, 0));
    // A form built without a year assumes the current one in local time.
    EXPECT_EQ(TTimeForm().Year(), CurrentLocalYear());
}

TEST(LogTime, TheFormMostLinesHaveWins) {
    // Three lines are ISO, and the other forms have one line each. The first line is a time of
    // day, so a form that settled on whatever it met first would fail here.
    const std::vector<std::string_view> samples = {
        "08:00:00 starting",
        "2026-12-14 08:00:01 INFO one",
        "    at com.example.Main.run(Main.java:12)",
        "2026-12-14 08:00:02 INFO two",
        "1797235200 a number that looks like a time",
        "2026-12-14 08:00:03 WARN three",
    };
    TTimeForm form(kYear);
    form.Learn(samples);
    EXPECT_EQ(form.Form(), ETimeForm::Iso);
    EXPECT_FALSE(form.UnsaidDate());
    EXPECT_FALSE(form.UnsaidYear());
    EXPECT_FALSE(form.Zoned());
    // A continuation line and a line of another form have no time.
    EXPECT_FALSE(form.TimeOf(samples[2]).has_value());
    EXPECT_FALSE(form.TimeOf(samples[0]).has_value());
    EXPECT_TRUE(form.TimeOf(samples[3]).has_value());
}

TEST(LogTime, ALogOfSeveralServicesHasTheirForms) {
    // Nine ISO lines, three logcat lines from index 9, three times of day from index 12 and one
    // Apache line at the end. An eighth of nine is a little over one, so logcat's three lines pass
    // and Apache's single line does not.
    std::vector<std::string_view> samples(9, "2026-12-14 08:00:00.123 INFO api - x");
    samples.insert(samples.end(), 3, "12-14 08:00:01.000  12  34 I Tag: y");
    samples.insert(samples.end(), 3, "08:00:02 worker z");
    samples.push_back("10.0.0.1 - - [14/Dec/2026:08:00:03 +0000] \"GET / HTTP/1.1\" 200");
    const TZone utc("UTC0");
    TTimeForm form(kYear);
    form.Learn(samples);
    EXPECT_EQ(form.Form(), ETimeForm::Iso);
    // Forms are kept in order, with the commonest at index 0, so logcat comes second.
    ASSERT_EQ(form.FormCount(), 2u);
    EXPECT_EQ(form.FormAt(1), ETimeForm::Logcat);
    // One kept form without a year is enough to make the year unsaid, although the first form
    // writes it.
    EXPECT_TRUE(form.UnsaidYear());
    EXPECT_FALSE(form.UnsaidDate());
    const std::optional<TLogTime> logcat = form.TimeOf(samples[9]);
    ASSERT_TRUE(logcat.has_value());
    EXPECT_EQ(logcat->Micros, Civil(kYear, 12, 14, 8, 0, 1));
    // Times of day alone do not mix with dated times; a form on fewer than
    // an eighth of the first form's lines is not used.
    EXPECT_FALSE(form.TimeOf(samples[12]).has_value());
    EXPECT_FALSE(form.TimeOf(samples.back()).has_value());
}

// The hint may change which form is tried first, but not what is read. That holds when the hinted
// form does not fit the line, and when no form does.
TEST(LogTime, AHintedFormReadsWhatEveryFormInOrderReads) {
    std::vector<std::string_view> samples(9, "2026-12-14 08:00:00.123 INFO api - x");
    samples.insert(samples.end(), 3, "12-14 08:00:01.000  12  34 I Tag: y");
    const TZone utc("UTC0");
    TTimeForm form(kYear);
    form.Learn(samples);
    ASSERT_EQ(form.FormCount(), 2u);
    // The order makes the hint go stale: ISO, then logcat, then a line no form reads, then ISO
    // again.
    const std::string_view lines[] = {samples[0], samples[9], "    at continuation", samples[0]};
    // Runs up to and including FormCount, so a hint one past the last form must be accepted as
    // well.
    for (std::size_t start = 0; start <= form.FormCount(); ++start) {
        SCOPED_TRACE(start);
        // A copy, because the hint is carried from line to line and the loop still needs its own
        // start value.
        std::size_t hint = start;
        for (const std::string_view line : lines) {
            SCOPED_TRACE(std::string(line));
            EXPECT_EQ(form.TimeOf(line, hint), form.TimeOf(line));
        }
    }
}

TEST(LogTime, ALogWithoutTimesHasNone) {
    // The clock time in "version 1.2.3 at 12:00" stands in the middle of the text, where it must
    // not be taken for a timestamp.
    const std::vector<std::string_view> samples = {"hello world", "", "version 1.2.3 at 12:00",
                                                   "[main] INFO nothing", "{\"msg\":\"x\"}"};
    TTimeForm form;
    form.Learn(samples);
    EXPECT_EQ(form.Form(), ETimeForm::None);
    // With no form learnt, even a plain ISO line has no time: reading does not look for a form by
    // itself.
    EXPECT_FALSE(form.TimeOf("2026-12-14 08:00:00 x").has_value());
}

TEST(LogTime, ReadsNoFurtherThanTheLevelBytes) {
    TTimeForm field;
    field.Learn(std::string_view("a=1 time=2026-12-14T08:00:00Z"));
    ASSERT_EQ(field.Place(), ETimePlace::Field);
    // A field whose value ends just within kLevelBytes is read; one that
    // starts beyond it, or is cut by it, is not.
    const std::string value = "time=2026-12-14T08:00:00Z";
    // Exactly kLevelBytes long: the value has 25 bytes, and the spaces before it fill the rest.
    const std::string within = std::string(kLevelBytes - value.size(), ' ') + value;
    EXPECT_TRUE(field.TimeOf(within).has_value());
    // Two spaces push the last two bytes, "0Z", past the limit and leave "08:00:0", which is no
    // time. A single space would cut off just the Z, and a time without a zone would still be
    // read.
    EXPECT_FALSE(field.TimeOf("  " + within).has_value());
    EXPECT_FALSE(field.TimeOf(std::string(kLevelBytes, ' ') + value).has_value());
    TTimeForm none;
    // The limit holds for learning as well as for reading: the x's fill all the bytes that are
    // looked at.
    none.Learn(std::string(kLevelBytes, 'x') + " " + value);
    EXPECT_EQ(none.Form(), ETimeForm::None);
}

TEST(LogTime, DaysCountedOverMidnight) {
    struct TStep {
        std::int64_t TimeOfDay;
        std::int64_t Expected;
    };
    // Each step starts from the state the one before left. From 23:59:59.999999 to 00:00:01 is
    // nearly a day back and counts as midnight; from 01:00 to 00:30 is half an hour back and does
    // not; from 23:00 to 08:00 is fifteen hours back and does. The default threshold must lie
    // between the last two.
    const std::vector<TStep> steps = {
        {OfDay(23, 59, 0), OfDay(23, 59, 0)},
        {OfDay(23, 59, 59, 999999), OfDay(23, 59, 59, 999999)},
        {OfDay(0, 0, 1), kMicrosPerDay + OfDay(0, 0, 1)},
        // A clock set back by an hour stays on the day.
        {OfDay(1, 0, 0), kMicrosPerDay + OfDay(1, 0, 0)},
        {OfDay(0, 30, 0), kMicrosPerDay + OfDay(0, 30, 0)},
        {OfDay(23, 0, 0), kMicrosPerDay + OfDay(23, 0, 0)},
        {OfDay(8, 0, 0), 2 * kMicrosPerDay + OfDay(8, 0, 0)},
    };
    TDayCounter days;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.TimeOfDay);
        EXPECT_EQ(days.Next(TLogTime{step.TimeOfDay, false}).Micros, step.Expected);
    }
    // Counts the midnights passed, not the days seen: times on three days give 2.
    EXPECT_EQ(days.Days(), 2);

    // A small threshold makes a short step back a new day.
    TDayCounter strict(60 * kMicrosPerSecond);
    // The first time has nothing before it and just sets the point to measure from. The next one
    // is 120 seconds earlier, more than the 60 allowed.
    strict.Next(TLogTime{OfDay(10, 0, 0), false});
    EXPECT_EQ(strict.Next(TLogTime{OfDay(9, 58, 0), false}).Micros,
              kMicrosPerDay + OfDay(9, 58, 0));
}

TEST(LogTime, UsersTimesAndTheirBounds) {
    const TZone utc("UTC0");
    // A query stands for a span as wide as its last written unit, and Last is the final
    // microsecond inside it, not the first one after it.
    struct TQuery {
        std::string_view Text;
        std::int64_t First;
        std::int64_t Last;
        ETimePrecision Precision;
        bool HasDate;
    };
    const std::int64_t day = Civil(2026, 12, 14, 0, 0, 0);
    // "14:32:05.1" covers 100000 to 199999 microseconds and ".120" covers 120000 to 120999, so a
    // trailing zero narrows the span. Seven digits are cut to six, which leaves First and Last
    // equal. With +02:00, 14:32:05 becomes 12:32:05 in the UTC zone set above.
    const std::vector<TQuery> queries = {
        {"14:32", OfDay(14, 32, 0), OfDay(14, 32, 59, 999999), ETimePrecision::Minute, false},
        {"9:05", OfDay(9, 5, 0), OfDay(9, 5, 59, 999999), ETimePrecision::Minute, false},
        {"14:32:05", OfDay(14, 32, 5), OfDay(14, 32, 5, 999999), ETimePrecision::Second, false},
        {"14:32:05.1", OfDay(14, 32, 5, 100000), OfDay(14, 32, 5, 199999), ETimePrecision::Fraction,
         false},
        {"2026-12-14", day, day + kMicrosPerDay - 1, ETimePrecision::Day, true},
        {"2026-12-14 14:32:05.120", day + OfDay(14, 32, 5, 120000), day + OfDay(14, 32, 5, 120999),
         ETimePrecision::Fraction, true},
        {"2026-12-14T14:32:05.1234567", day + OfDay(14, 32, 5, 123456),
         day + OfDay(14, 32, 5, 123456), ETimePrecision::Fraction, true},
        {"2026-12-14T14:32Z", day + OfDay(14, 32, 0), day + OfDay(14, 32, 59, 999999),
         ETimePrecision::Minute, true},
        {"2026-12-14T14:32:05+02:00", day + OfDay(12, 32, 5), day + OfDay(12, 32, 5, 999999),
         ETimePrecision::Second, true},
    };
    for (const TQuery& q : queries) {
        SCOPED_TRACE(std::string(q.Text));
        const std::optional<TTimeQuery> query = ParseTimeQuery(q.Text);
        ASSERT_TRUE(query.has_value());
        EXPECT_EQ(query->FirstMicros(), q.First);
        EXPECT_EQ(query->LastMicros(), q.Last);
        EXPECT_EQ(query->Precision, q.Precision);
        EXPECT_EQ(query->HasDate, q.HasDate);
    }
    // The whole text has to be a time, so trailing words fail. Minutes need two digits, although
    // the hour may have one, as in "9:05" above. An hour without minutes fails even after a date,
    // and a zone is refused without one.
    for (const std::string_view bad :
         {"", "14", "14:3", "25:00", "14:60", "2026-13-01", "2026-02-30", "2026-12-14 14",
          "14:32 tomorrow", "14:32Z", "2026-12-14X10:00"}) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_FALSE(ParseTimeQuery(bad).has_value());
    }
}

TEST(LogTime, ATimeOfDayAloneIsOnTheLogsFirstDayOrTheNext) {
    const std::int64_t first = Civil(2026, 12, 14, 8, 0, 0);
    const TTimeQuery later = *ParseTimeQuery("14:32");
    EXPECT_EQ(OnLogDay(later, TLogTime{first, false}).FirstMicros(),
              Civil(2026, 12, 14, 14, 32, 0));
    // 07:00 is over before the log starts at 08:00, so it can only mean the following day.
    const TTimeQuery earlier = *ParseTimeQuery("07:00");
    EXPECT_EQ(OnLogDay(earlier, TLogTime{first, false}).FirstMicros(),
              Civil(2026, 12, 15, 7, 0, 0));
    // The minute the log starts in is still its first day's.
    const TTimeQuery same = *ParseTimeQuery("08:00");
    // The log starts at 08:00:30, after the query's first microsecond but before its last,
    // 08:00:59.999999. Judging by the first microsecond would move the query to the next day.
    EXPECT_EQ(OnLogDay(same, TLogTime{first + 30 * kMicrosPerSecond, false}).FirstMicros(), first);
    // A log of times of day alone starts on day 0.
    EXPECT_EQ(OnLogDay(later, TLogTime{OfDay(8, 0, 0), false}).FirstMicros(), OfDay(14, 32, 0));
    // A query with its own date stays where it is, even when that is long before the log starts.
    const TTimeQuery dated = *ParseTimeQuery("2026-01-01 00:00");
    EXPECT_EQ(OnLogDay(dated, TLogTime{first, false}).FirstMicros(), Civil(2026, 1, 1, 0, 0, 0));
}

TEST(LogTime, MalformedLinesAreNoTimes) {
    TTimeForm form(kYear);
    form.Learn("2026-12-14T08:00:00.123+01:00 x");
    // Cut at almost every stage, or followed directly by a letter or a digit, so that the seconds
    // do not end where they should. The last one has the right shape, but its month, day and hour
    // are out of range.
    for (const std::string_view bad :
         {"", "2", "2026-", "2026-12-14", "2026-12-14T", "2026-12-14T08", "2026-12-14T08:0",
          "2026-12-14T08:00:0", "2026-12-14T08:00:00x", "2026-12-14T08:00:001",
          "9999-99-99T99:99:99"}) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_FALSE(form.TimeOf(bad).has_value());
    }
    // A line cut inside the fraction or the zone is still a time.
    EXPECT_TRUE(form.TimeOf("2026-12-14T08:00:00.").has_value());
    EXPECT_TRUE(form.TimeOf("2026-12-14T08:00:00+01").has_value());
}

// Pairs of lines read one after the other through one memo: the second
// shares the first's timestamp bytes up to some point, and its time is what
// the form reads without the memo.
TEST(LogTimeMemo, EdgePairsReadAsWithoutTheMemo) {
    // Learnt may hold several lines, to teach more than one form and to set their order by how
    // often each occurs.
    struct TPair {
        std::vector<std::string_view> Learnt;
        std::string_view First;
        std::string_view Second;
    };
    // The pairs aim at reuse that goes too far. 2028-02-29 followed by 2027-02-29 differs in one
    // digit of the year, yet the second is no date. "1797235200.25" followed by "17972352001"
    // shares ten digits, but the eleventh means that they are not the whole number.
    const std::vector<TPair> pairs = {
        // The same second, another fraction or zone.
        {{"2026-12-14 08:00:00.123 INFO x"},
         "2026-12-14 08:00:00.123 INFO x",
         "2026-12-14 08:00:00.987 INFO x"},
        {{"2026-12-14 08:00:00.123 INFO x"},
         "2026-12-14 08:00:00.123 INFO x",
         "2026-12-14 08:00:00,5 INFO x"},
        {{"2026-12-14 08:00:00.123 INFO x"},
         "2026-12-14 08:00:00.123 INFO x",
         "2026-12-14 08:00:00 INFO x"},
        {{"2026-12-14T08:00:00.1+01:00 x"},
         "2026-12-14T08:00:00.1+01:00 x",
         "2026-12-14T08:00:00.1-05:30 x"},
        {{"2026-12-14T08:00:00.1+01:00 x"},
         "2026-12-14T08:00:00.1+01:00 x",
         "2026-12-14T08:00:00.1 x"},
        {{"2026-12-14T08:00:00Z x"}, "2026-12-14T08:00:00Z x", "2026-12-14T08:00:00 +0100 x"},
        {{"2026-12-14T08:00:00Z x"}, "2026-12-14T08:00:00Z x", "2026-12-14T08:00:00 -12 x"},
        {{"2026-12-14 08:00:00.123 INFO x"},
         "2026-12-14 08:00:00.123 INFO x",
         "2026-12-14 08:00:00.123x INFO"},
        // Another day, the same time; a digit changed inside the head.
        {{"2026-12-14 08:00:00.123 INFO x"},
         "2026-12-14 08:00:00.123 INFO x",
         "2026-12-15 08:00:00.123 INFO x"},
        {{"2026-12-14 08:00:00.123 INFO x"},
         "2026-12-14 08:00:00.123 INFO x",
         "2027-12-14 08:00:00.123 INFO x"},
        {{"2026-12-14 08:00:00.123 INFO x"},
         "2026-12-14 08:00:00.123 INFO x",
         "2026-12-14 08:00:01.123 INFO x"},
        {{"2026-12-14 08:00:00.123 INFO x"},
         "2028-02-29 08:00:00.123 INFO x",
         "2027-02-29 08:00:00.123 INFO x"},
        {{"2026-12-14 08:00:00.123 INFO x"},
         "2026-12-14 23:59:60 INFO x",
         "2026-12-14 23:59:61 INFO x"},
        // Cut before or inside the seconds; a head without seconds.
        {{"2026-12-14 08:00:00.123 INFO x"}, "2026-12-14 08:00:00.123 INFO x", "2026-12-14 08:00"},
        {{"2026-12-14 08:00:00.123 INFO x"},
         "2026-12-14 08:00:00.123 INFO x",
         "2026-12-14 08:00:0"},
        {{"2026-12-14 08:00:00.123 INFO x"},
         "2026-12-14 08:00:00.123 INFO x",
         "2026-12-14 08:00:00"},
        {{"2026-12-14 08:00 up"}, "2026-12-14 08:00 up", "2026-12-14 08:00:07 up"},
        {{"2026-12-14 08:00 up"}, "2026-12-14 08:00:07 up", "2026-12-14 08:00 up"},
        // Heads not at a fixed offset: syslog's padded day, a US clock's
        // short fields and meridiem, Unix times, Apache's brackets.
        {{"Dec  4 08:00:00 host x"}, "Dec  4 08:00:00 host x", "Dec 4 08:00:00 host x"},
        {{"Dec  4 08:00:00 host x"}, "Dec 4 08:00:00 host x", "Dec 4 08:00:00x host"},
        {{"Dec  4 08:00:00 host x"}, "Dec 14 08:00:00 host x", "Dec  4 08:00:00 host x"},
        {{"1/2/2026 9:05:07 AM x"}, "1/2/2026 9:05:07 AM x", "1/2/2026 9:05:07 PM x"},
        {{"1/2/2026 9:05:07 AM x"}, "1/2/2026 9:05:07 PM x", "1/2/2026 9:05:07 x"},
        {{"1/2/2026 9:05:07 AM x"}, "1/2/2026 13:05:07 x", "1/2/2026 13:05:07 PM x"},
        {{"1/2/2026 9:05:07 AM x"}, "1/2/2026 9:05:07.5 AM x", "1/2/2026 9:05:07.5 PMx"},
        {{"1/2/2026 9:05:07 AM x"}, "1/2/2026 9:05:07 AM x", "11/2/2026 9:05:07 AM x"},
        {{"1797235200 x"}, "1797235200 x", "1797235200.25 x"},
        {{"1797235200 x"}, "1797235200.25 x", "17972352001 x"},
        {{"1797235200123 x"}, "1797235200123 x", "1797235200999 x"},
        {{"1797235200123 x"}, "1797235200123 x", "179723520012 x"},
        {{"1797235200123 x"}, "1797235200123 x", "17972352001234 x"},
        {{"10.0.0.1 - - [14/Dec/2026:08:00:00 +0100] \"GET / HTTP/1.1\" 200"},
         "10.0.0.1 - - [14/Dec/2026:08:00:00 +0100] \"GET / HTTP/1.1\" 200",
         "10.0.0.12 - - [14/Dec/2026:08:00:00 -0500] \"GET / HTTP/1.1\" 200"},
        {{"10.0.0.1 - - [14/Dec/2026:08:00:00 +0100] \"GET / HTTP/1.1\" 200"},
         "10.0.0.1 - - [14/Dec/2026:08:00:00 +0100] \"GET / HTTP/1.1\" 200",
         "10.0.0.1 - - [14/Dec/2026:08:00:00] \"GET / HTTP/1.1\" 200"},
        {{R"({"level":"info","time":"2026-12-14T08:00:00.250Z","msg":"x"})"},
         R"({"level":"info","time":"2026-12-14T08:00:00.250Z","msg":"x"})",
         R"({"level":"warning","time":"2026-12-14T08:00:00.750+02:00","msg":"x"})"},
        // A line two forms read: the first form in order is the one.
        {{"2026-12-14 08:00:00.123 INFO x", "2026-12-14 08:00:00.123 INFO x",
          "[INFO] 2026-12-14 08:00:00.5 x"},
         "[INFO] 2026-12-14 08:00:00.5 x",
         "2026-12-14 08:00:00.5 [INFO] 2026-12-14 08:00:00.7 x"},
    };
    // A zone with a nonzero offset that changes in summer, so a local offset left out or applied
    // twice would show in the zoned and Unix times.
    const TZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    for (const TPair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.First) + " | " + std::string(pair.Second));
        TTimeForm form(kYear);
        form.Learn(pair.Learnt);
        // Without a form every read would give no time, and the comparisons below would pass
        // without testing anything.
        ASSERT_GT(form.FormCount(), 0u);
        TTimeMemo memo;
        // The hinted reads have their own memo, so that neither kind of read finds what the other
        // has just stored.
        TTimeMemo hintedMemo;
        std::size_t hint = 0;
        std::size_t hintAlone = 0;
        // The first line is read again at the end, to show that the second, which may be no time
        // at all, leaves nothing wrong behind in the memo.
        for (const std::string_view line : {pair.First, pair.Second, pair.First}) {
            SCOPED_TRACE(std::string(line));
            EXPECT_EQ(form.TimeOf(line, memo), form.TimeOf(line));
            // The memo must not disturb the hint either. Each call has its own hint, both starting
            // at 0, and they must agree after every line.
            EXPECT_EQ(form.TimeOf(line, hint, hintedMemo), form.TimeOf(line, hintAlone));
            EXPECT_EQ(hint, hintAlone);
        }
    }
}

// A memo walks any form's lines: another year assumed, another form reading
// the same bytes.
TEST(LogTimeMemo, OneMemoForSeveralForms) {
    const TZone utc("UTC0");
    // Two forms that read the same bytes as times a year apart. A memo that compared only the
    // bytes would hand one form's answer to the other.
    TTimeForm thisYear(2026);
    TTimeForm lastYear(2025);
    thisYear.Learn("Feb 28 08:00:00 host x");
    lastYear.Learn("Feb 28 08:00:00 host x");
    TTimeForm seconds(kYear);
    TTimeForm millis(kYear);
    seconds.Learn("1797235200 x");
    millis.Learn("1797235200123 x");
    TTimeMemo memo;
    // Neighbouring reads share their bytes but change the form, or share their first ten digits
    // but not the length of the number.
    const std::pair<const TTimeForm*, std::string_view> reads[] = {
        {&thisYear, "Feb 28 08:00:00 host x"},
        {&lastYear, "Feb 28 08:00:00 host x"},
        {&thisYear, "Feb 28 08:00:00 host x"},
        {&seconds, "1797235200123 x"},
        {&millis, "1797235200123 x"},
        {&seconds, "1797235200 x"},
        {&millis, "1797235200 x"},
    };
    for (const auto& [form, line] : reads) {
        SCOPED_TRACE(std::string(line) + " in " + std::to_string(form->Year()));
        EXPECT_EQ(form->TimeOf(line, memo), form->TimeOf(line));
    }
}

// Random walks of lines of several forms, each line the one before with a
// byte changed, cut short or new, read through one memo: the times and the
// hints are those read without it.
TEST(LogTimeMemo, RandomWalksReadAsWithoutTheMemo) {
    const std::vector<std::string> seeds = {
        "2026-12-14 08:00:00.123 INFO [main] x",
        "2026-12-14T08:00:00.1+01:00 x",
        "12-14 08:00:01.000  12  34 I Tag: y",
        "Dec  4 08:00:00 host x",
        "12/14/2026 8:00:00 PM x",
        "1797235200.25 x",
        "1797235200123 x",
        "10.0.0.1 - - [14/Dec/2026:08:00:00 +0100] \"GET /\" 200",
        "08:00:00.123 worker z",
    };
    // Bytes that occur in timestamps, or that can end one, so a change often gives a near miss
    // instead of plain noise.
    const std::string_view bytes = "0123456789 :.,+-ZTAPMapm/[]x\"";
    const TZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // A fixed seed, used with plain remainders: the standard fixes this generator's numbers but
    // not those of its distributions, so a failing walk can be repeated on any platform.
    std::mt19937 random(20261214);
    for (std::size_t learnt = 0; learnt < seeds.size(); ++learnt) {
        SCOPED_TRACE(seeds[learnt]);
        // The form learnt from one seed mostly and a few others.
        TTimeForm form(kYear);
        // Eight lines to one puts each of the other two seeds at just an eighth of the main one,
        // not below the share that the test of several services requires.
        for (int i = 0; i < 8; ++i) {
            form.Learn(seeds[learnt]);
        }
        form.Learn(seeds[(learnt + 1) % seeds.size()]);
        form.Learn(seeds[(learnt + 2) % seeds.size()]);
        TTimeMemo memo;
        TTimeMemo hintedMemo;
        std::size_t hint = 0;
        std::size_t hintAlone = 0;
        std::string line = seeds[learnt];
        std::size_t timed = 0;
        for (int step = 0; step < 4000; ++step) {
            // Of eight values, two start afresh from a seed, one cuts the line short and five
            // change a byte. An empty line stays empty until a fresh start, as there is nothing to
            // cut or change.
            const unsigned what = random() % 8;
            if (what < 2) {
                line = seeds[random() % seeds.size()];
            } else if (what == 2 && !line.empty()) {
                // The remainder is smaller than the size, so at least one byte goes, and the line
                // may end up empty.
                line.resize(random() % line.size());
            } else if (!line.empty()) {
                // Changes stay within the first 48 bytes, where the timestamps of all the seeds
                // lie; the Apache one ends latest, at its closing bracket in byte 41.
                const std::size_t at = random() % std::min<std::size_t>(line.size(), 48);
                line[at] = bytes[random() % bytes.size()];
            }
            SCOPED_TRACE(line);
            // Read without memo or hint, as the reference for this step. The asserts after it are
            // fatal, so a walk ends at its first difference and the trace shows the line that
            // caused it.
            const std::optional<TLogTime> time = form.TimeOf(line);
            ASSERT_EQ(form.TimeOf(line, memo), time);
            ASSERT_EQ(form.TimeOf(line, hint, hintedMemo), form.TimeOf(line, hintAlone));
            ASSERT_EQ(hint, hintAlone);
            timed += time.has_value() ? 1 : 0;
        }
        // Enough lines with times for the memo to be used.
        EXPECT_GT(timed, 100u);
    }
}

} // namespace
} // namespace vortelle
