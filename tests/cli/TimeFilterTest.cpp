// vortelle-cat --since/--until in the process: the entries kept of a log fed
// in pieces of every size, walked in parts on several threads, against the
// entries whose head time the log's own table gives.

#include "cli/TimeFilter.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <utility>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace vortelle {
namespace {

using enum ELevel;

constexpr std::int64_t kMinute = 60 * kMicrosPerSecond;
constexpr std::int64_t kHour = 60 * kMinute;

// Microseconds on the civil scale of a day and a time of day.
constexpr std::int64_t At(std::int64_t Day, std::int64_t Hour, std::int64_t Minute,
                          std::int64_t Second, std::int64_t Micros = 0) {
    return Day * kMicrosPerDay + Hour * kHour + Minute * kMinute + Second * kMicrosPerSecond +
           Micros;
}

// 2026-12-14 as days after 1970-01-01.
constexpr std::int64_t kDec14 = 20801;

struct TEntry {
    // The head's time on the civil scale (a time of day log: day 0 being
    // its first day); none for an entry without a time of its own.
    std::optional<std::int64_t> Time;
    ELevel Level;
    // The head line and its continuation lines, with their breaks.
    std::string Text;
};

// A log4j log around 14:32 on 2026-12-14, with a banner before its first
// head, a stack trace, a head with no timestamp, CR LF and lone CR breaks,
// long lines, a clock set back and no break at the end.
std::vector<TEntry> DatedLog() {
    const std::string longMessage(3 * kLevelBytes, 'x');
    return {
        {std::nullopt, None, "banner before the first head\n  and its second line\n"},
        {At(kDec14, 14, 31, 59, 999000), Info,
         "2026-12-14 14:31:59,999 INFO  [main] c.a.App - started\r\n"},
        {At(kDec14, 14, 32, 0), Error,
         "2026-12-14 14:32:00,000 ERROR [main] c.a.Svc - failed\r\n"
         "java.lang.IllegalStateException: bad\r\n"
         "\tat com.acme.Svc.run(Svc.java:42)\r\n"
         "Caused by: java.io.IOException: x\r\n"
         "\t... 12 more\r\n"},
        {At(kDec14, 14, 32, 5, 120000), Warning,
         "2026-12-14 14:32:05,120 WARN  [main] c.a.Svc - " + longMessage + "\n"},
        {At(kDec14, 14, 32, 5, 121000), Debug,
         "2026-12-14 14:32:05,121 DEBUG [main] c.a.Svc - lone CR\r\tcontinued\r"},
        {std::nullopt, Error, "ERROR:root:a head of no time\n  its detail\n"},
        // The clock set back a minute: compared as it is written.
        {At(kDec14, 14, 31, 30), Info, "2026-12-14 14:31:30,000 INFO  [main] c.a.Svc - set back\n"},
        {At(kDec14, 14, 32, 59, 999000), Fatal,
         "2026-12-14 14:32:59,999 FATAL [main] c.a.Svc - " + longMessage + "\r\n\tat " +
             longMessage + "\n"},
        {At(kDec14, 14, 33, 0), Info,
         "2026-12-14 14:33:00,000 INFO  [main] c.a.Svc - wrapped payload follows\n"
         "{\"user\": \"alice\", \"level\": \"error\",\n"
         "\"code\": 7}\n"},
        {At(kDec14 + 1, 0, 0, 0), Error,
         "2026-12-15 00:00:00,000 ERROR [main] c.a.Svc - the next day, no break\n\tat the.End"},
    };
}

// A log of times of day alone over two midnights, with a clock set back by
// five minutes (the same day) and a continuation line before any head.
std::vector<TEntry> TimeOfDayLog() {
    return {
        {std::nullopt, None, "\tat a continuation before any head\n"},
        {At(0, 23, 58, 0), Info, "23:58:00.000 INFO worker up\n"},
        {At(0, 23, 59, 59, 500000), Error, "23:59:59.500 ERROR failed\n\tat x.Y(Y.java:1)\n"},
        {At(1, 0, 0, 1), Info, "00:00:01.000 INFO after midnight\n"},
        {At(1, 0, 0, 2), Warning, "00:00:02.000 WARN slow\n  detail\n"},
        {At(1, 23, 55, 0), Info, "23:55:00.000 INFO late\n"},
        {At(1, 23, 50, 0), Info, "23:50:00.000 INFO clock set back\n"},
        {At(2, 0, 10, 0), Error, "00:10:00.000 ERROR the third day\n"},
        {At(2, 14, 32, 0), Info, "14:32:00.000 INFO the afternoon\n"},
    };
}

std::string Joined(const std::vector<TEntry>& Log) {
    std::string text;
    for (const TEntry& entry : Log) {
        text += entry.Text;
    }
    return text;
}

// The entries the table says lie in [From, To] at Least or above.
std::string Expected(const std::vector<TEntry>& Log, std::int64_t From, std::int64_t To,
                     std::optional<ELevel> Least = std::nullopt) {
    std::string text;
    for (const TEntry& entry : Log) {
        if (entry.Time && *entry.Time >= From && *entry.Time <= To &&
            (!Least || (entry.Level != None && entry.Level >= *Least))) {
            text += entry.Text;
        }
    }
    return text;
}

struct TRun {
    std::string Out;
    std::vector<std::string> Notices;
    bool SawTime = false;
};

TRun Filtered(const std::string& Log, const TTimeRange& Range, std::size_t Piece,
              std::size_t LearnBytes, unsigned Threads = 1, std::size_t ShareBytes = 1,
              std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes) {
    TRun run;
    TTimeFilter filter(
        Range, [&run](const std::string& Text) { run.Notices.push_back(Text); }, LearnBytes,
        Threads, ShareBytes, BlockBytes, 2027);
    const auto write = [&](std::span<const std::uint8_t> Bytes) {
        run.Out.append(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    };
    std::string bytes = Log;
    for (std::size_t i = 0; i < bytes.size(); i += Piece) {
        const std::size_t size = std::min(Piece, bytes.size() - i);
        filter.Feed({reinterpret_cast<std::uint8_t*>(bytes.data() + i), size}, write);
    }
    filter.Finish(write);
    run.SawTime = filter.SawTime();
    return run;
}

std::optional<TTimeQuery> Query(const char* Text) {
    if (Text == nullptr) {
        return std::nullopt;
    }
    const std::optional<TTimeQuery> query = ParseTimeQuery(Text);
    EXPECT_TRUE(query) << Text;
    return query;
}

struct TCase {
    const char* Since;
    const char* Until;
    std::int64_t From;
    std::int64_t To;
    std::optional<ELevel> Least = std::nullopt;
};

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kEver = std::numeric_limits<std::int64_t>::max();

// Every case, learnt from a few bytes or all, fed in pieces of every size
// (a cut on every byte of a head, inside a CR LF, in a long line), with line
// breaks marked a word at a time, and walked in parts on several threads:
// the same entries as the table's, whole.
// Learn: the bytes learnt from, which must show the log's heads; after
// them the pieces are walked in parts.
void ExpectEveryWay(const std::vector<TEntry>& Log, std::size_t Learn,
                    const std::vector<TCase>& Cases) {
    const std::string log = Joined(Log);
    for (const TCase& c : Cases) {
        TTimeRange range{Query(c.Since), Query(c.Until), c.Least};
        const std::string expected = Expected(Log, c.From, c.To, c.Least);
        const std::string name = std::string("since ") + (c.Since ? c.Since : "-") + ", until " +
                                 (c.Until ? c.Until : "-") +
                                 (c.Least ? ", level " + std::string(LevelName(*c.Least)) : "");
        // Learnt from the first heads, or from all of the log.
        for (const std::size_t learn : {Learn, log.size() + 1}) {
            for (std::size_t piece = 1; piece <= log.size(); piece += piece < 80 ? 1 : 97) {
                SCOPED_TRACE(name + ", pieces of " + std::to_string(piece) + ", learnt from " +
                             std::to_string(learn));
                const TRun run = Filtered(log, range, piece, learn);
                ASSERT_EQ(run.Out.size(), expected.size());
                ASSERT_TRUE(run.Out == expected);
            }
            for (const std::size_t piece : {std::size_t{61}, std::size_t{700}, log.size()}) {
                SCOPED_TRACE(name + ", blocks of 64, pieces of " + std::to_string(piece) +
                             ", learnt from " + std::to_string(learn));
                ASSERT_TRUE(Filtered(log, range, piece, learn, 1, 1, 64).Out == expected);
                ASSERT_TRUE(Filtered(log, range, piece, learn, 3, 200, 64).Out == expected);
            }
        }
        // Parts as small as one line: the lines that open a part go with
        // the entry the parts before it end in, and the days of a part are
        // those the parts before it counted.
        for (const unsigned threads : {2u, 5u}) {
            for (const std::size_t share : {std::size_t{1}, std::size_t{40}, std::size_t{3000}}) {
                for (const std::size_t piece : {std::size_t{50}, std::size_t{700}, log.size()}) {
                    SCOPED_TRACE(name + ", " + std::to_string(threads) + " threads, shared from " +
                                 std::to_string(share) + ", pieces of " + std::to_string(piece));
                    const TRun run = Filtered(log, range, piece, Learn, threads, share);
                    ASSERT_EQ(run.Out.size(), expected.size());
                    ASSERT_TRUE(run.Out == expected);
                }
            }
        }
    }
}

TEST(TimeFilter, DatedLogBoundsAtEachPrecision) {
    ExpectEveryWay(
        DatedLog(), 400,
        {
            // A minute: --until 14:32 includes 14:32:59.999.
            {"14:32", "14:32", At(kDec14, 14, 32, 0), At(kDec14, 14, 32, 59, 999999)},
            {"2026-12-14 14:32", nullptr, At(kDec14, 14, 32, 0), kEver},
            {nullptr, "2026-12-14T14:32", kNever, At(kDec14, 14, 32, 59, 999999)},
            // A second, a fraction of three digits and of one.
            {"14:32:05", "14:32:05", At(kDec14, 14, 32, 5), At(kDec14, 14, 32, 5, 999999)},
            {"2026-12-14 14:32:05.120", "2026-12-14 14:32:05.120", At(kDec14, 14, 32, 5, 120000),
             At(kDec14, 14, 32, 5, 120999)},
            {"14:32:59.9", nullptr, At(kDec14, 14, 32, 59, 900000), kEver},
            // A day.
            {"2026-12-15", nullptr, At(kDec14 + 1, 0, 0, 0), kEver},
            {nullptr, "2026-12-14", kNever, At(kDec14, 23, 59, 59, 999999)},
            {"2026-12-13", "2026-12-13", At(kDec14 - 1, 0, 0, 0), At(kDec14, 0, 0, 0) - 1},
            // With a level: both apply.
            {"14:32", nullptr, At(kDec14, 14, 32, 0), kEver, Error},
            {nullptr, "14:32:30", kNever, At(kDec14, 14, 32, 30, 999999), Info},
        });
}

TEST(TimeFilter, TimesOfDayCountTheirDaysOverMidnight) {
    ExpectEveryWay(
        TimeOfDayLog(), 60,
        {
            // The log starts at 23:58: an earlier time of day is
            // the next day's.
            {"23:59", "00:00", At(0, 23, 59, 0), At(1, 0, 0, 59, 999999)},
            {"00:00:02", nullptr, At(1, 0, 0, 2), kEver},
            {"23:58", "23:58", At(0, 23, 58, 0), At(0, 23, 58, 59, 999999)},
            {"14:00", nullptr, At(1, 14, 0, 0), kEver},
            // A date given is the log's first day.
            {"2026-12-15 23:59", "2026-12-16 00:00:01", At(0, 23, 59, 0), At(1, 0, 0, 1, 999999)},
            {nullptr, "2026-12-15 23:59:59", kNever, At(0, 23, 59, 59, 999999)},
            {"23:59", nullptr, At(0, 23, 59, 0), kEver, Error},
        });
}

// Any bytes among timestamped lines (a wrong pass phrase gives such, a log
// of times of day goes over midnight many times): walked in parts on
// several threads they give what one thread gives.
TEST(TimeFilter, AnyBytesGiveTheSameLinesOnAnyCountOfThreads) {
    const std::string alphabet = "\r\n\t :.,-0123456789[]{}\"ERWIFDerrorINFOZT+";
    const char* const heads[] = {"2026-12-14 14:32:05.120 INFO x\n",
                                 "2026-12-14 23:59:59,999 ERROR y\n",
                                 "2026-12-15 00:00:00 WARN z\n",
                                 "23:59:59.500 ERROR a\n",
                                 "00:00:01.000 INFO b\n",
                                 "14:32:00 DEBUG c\n"};
    for (const std::size_t first : {std::size_t{0}, std::size_t{3}}) {
        std::mt19937 random(static_cast<unsigned>(17 + first));
        std::string log;
        for (int i = 0; i < 30000; ++i) {
            if (random() % 20 == 0) {
                log += '\n';
                log += heads[first + random() % 3];
            } else {
                log += random() % 2 ? alphabet[random() % alphabet.size()]
                                    : static_cast<char>(random());
            }
        }
        for (const auto& [since, until] :
             {std::pair{"14:32", "00:00"}, std::pair{"23:59:59.5", "14:32:05"}}) {
            const TTimeRange range{Query(since), Query(until), std::nullopt};
            const TRun alone = Filtered(log, range, 4096, 100);
            EXPECT_FALSE(alone.Out.empty());
            for (const unsigned threads : {2u, 3u}) {
                for (const std::size_t share : {std::size_t{1}, std::size_t{1000}}) {
                    SCOPED_TRACE(std::string(first == 0 ? "dated" : "times of day") + ", since " +
                                 since + ", until " + until + ", " + std::to_string(threads) +
                                 " threads, shared from " + std::to_string(share));
                    const TRun shared = Filtered(log, range, 4096, 100, threads, share);
                    EXPECT_EQ(shared.SawTime, alone.SawTime);
                    EXPECT_TRUE(shared.Out == alone.Out);
                }
            }
        }
    }
}

TEST(TimeFilter, SaysWhatItAssumesOnce) {
    const std::string syslog = "<11>Dec 14 14:32:00 host app[1]: failed\n"
                               "<14>Dec 14 14:33:00 host app[1]: ok\n"
                               "<14>Dec 14 14:34:00 host app[1]: ok\n";
    const TRun run =
        Filtered(syslog, {Query("2027-12-14 14:33"), std::nullopt, std::nullopt}, 7, 50);
    EXPECT_EQ(run.Out,
              "<14>Dec 14 14:33:00 host app[1]: ok\n<14>Dec 14 14:34:00 host app[1]: ok\n");
    EXPECT_EQ(run.Notices,
              std::vector<std::string>{"the log's times have no year; 2027 is assumed"});

    const std::string log = Joined(TimeOfDayLog());
    const TRun dated = Filtered(log, {Query("2026-12-15"), std::nullopt, std::nullopt}, 5, 30);
    EXPECT_EQ(dated.Notices,
              std::vector<std::string>{"the log's times have no date; its first day is taken to be "
                                       "2026-12-15"});
    const TRun undated = Filtered(log, {Query("00:00"), std::nullopt, std::nullopt}, 5, 30, 3, 1);
    ASSERT_EQ(undated.Notices.size(), 1u);
    EXPECT_EQ(undated.Notices[0], "the log's times have no date; a time of day is taken on the "
                                  "log's first day, and a day is counted each time the times go "
                                  "back over midnight");
}

TEST(TimeFilter, LogsWithoutTimestampsKeepNothing) {
    const TTimeRange range{Query("14:00"), std::nullopt, std::nullopt};
    for (const std::string& log : {std::string(), std::string("plain text\nwith no times\n"),
                                   std::string("ERROR:root:x\n  at y\nWARNING:root:z")}) {
        SCOPED_TRACE(log);
        const TRun run = Filtered(log, range, 3, 10, 2, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_FALSE(run.SawTime);
        EXPECT_TRUE(run.Notices.empty());
    }
    // A timestamp first met beyond the bytes learnt from is learnt as it
    // comes; a time of day alone is on the day of the log's first time, or
    // the day after when the log starts after it.
    const std::string late = "banner\nmore banner\n2026-12-14 14:32:00 INFO up\n  detail\n";
    EXPECT_EQ(Filtered(late, range, 4, 7).Out, "");
    const TRun run = Filtered(late, {Query("14:32"), std::nullopt, std::nullopt}, 4, 7);
    EXPECT_TRUE(run.SawTime);
    EXPECT_EQ(run.Out, "2026-12-14 14:32:00 INFO up\n  detail\n");
}

// Sets the local zone of the C library to Zone (none: the system's).
void SetZone(const char* Zone) {
#ifdef _WIN32
    ::_putenv_s("TZ", Zone != nullptr ? Zone : "");
    ::_tzset();
#else
    if (Zone != nullptr) {
        ::setenv("TZ", Zone, 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
#endif
}

// Zoned and Unix times compare in the local zone, times without a zone as
// they are written.
TEST(TimeFilter, ZonedTimesCompareInTheLocalZone) {
    const char* const saved = std::getenv("TZ");
    const std::optional<std::string> before =
        saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    SetZone("CET-1");
    const std::string zoned = "2026-12-14T13:31:00Z INFO a\n"
                              "2026-12-14T14:32:00+01:00 INFO b\n"
                              "2026-12-14T13:33:00.000Z INFO c\n";
    EXPECT_EQ(Filtered(zoned, {Query("14:32"), Query("14:32"), std::nullopt}, 9, 20).Out,
              "2026-12-14T14:32:00+01:00 INFO b\n");
    EXPECT_EQ(Filtered(zoned, {Query("2026-12-14T13:33Z"), std::nullopt, std::nullopt}, 9, 20).Out,
              "2026-12-14T13:33:00.000Z INFO c\n");
    const std::string unix = "1797255060 INFO a\n1797255120 INFO b\n1797255180 INFO c\n";
    EXPECT_EQ(Filtered(unix, {Query("14:32"), Query("14:32"), std::nullopt}, 9, 20).Out,
              "1797255120 INFO b\n");
    const std::string unzoned = "2026-12-14 13:33:00 INFO as written\n";
    EXPECT_EQ(Filtered(unzoned, {Query("13:33"), Query("13:33"), std::nullopt}, 9, 20).Out,
              unzoned);
    EXPECT_EQ(
        Filtered(unzoned, {Query("2026-12-14T13:33Z"), std::nullopt, std::nullopt}, 9, 20).Out, "");
    SetZone(before ? before->c_str() : nullptr);
}

TEST(TimeFilter, DatesAsText) {
    EXPECT_EQ(DateText(0), "1970-01-01");
    EXPECT_EQ(DateText(kDec14), "2026-12-14");
    EXPECT_EQ(DateText(11016), "2000-02-29");
    EXPECT_EQ(DateText(-1), "1969-12-31");
}

} // namespace
} // namespace vortelle
