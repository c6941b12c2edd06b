/*
 * Builds small logs with known times, lets the level pass record them in time buckets, and checks
 * both the buckets and the seeks made with them. The buckets must equal those filled by one plain
 * walk over the lines, however the log is cut into chunks. A seek takes the document, the learned
 * time form, the buckets and a parsed query, and must land on the same entry for any chunk size
 * and bucket count tried. The form is filled while recording, so recording has to come before the
 * walk and the seek that use it.
 */
#include "logcore/TimeSeek.h"

#include "logcore/ChunkTimes.h"
#include "logcore/EntryLevels.h"
#include "logcore/LevelPass.h"
#include "tests/logcore/LogFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

// Lines of a log whose entries have a time each, continuation lines none.
std::string Entry(const std::string& Time, const std::string& Level, int Number,
                  bool Trace = false) {
    // The number is the last word of the line; RequestAt reads it back from there.
    std::string entry = Time + " " + Level + " [worker] request " + std::to_string(Number) + "\n";
    if (Trace) {
        entry += "    at Service.Handle(Request.java:42)\n    at Main.main(Main.java:7)\n";
    }
    return entry;
}

// Hours wrap at 24, so seconds may run on past midnight: 86340 gives 23:59:00.000 and 86400 gives
// 00:00:00.000. The caller has to add the date.
std::string Clock(int Seconds, int Millis = 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", Seconds / 3600 % 24, Seconds / 60 % 60,
                  Seconds % 60, Millis);
    return text;
}

// A dated log: entries a second apart from 2026-12-14 23:59:00 on, each
// fifth an error with a stack trace; with Unordered, every other entry's
// time is 30 seconds ahead (two threads' clocks merged).
std::string DatedLog(int Entries, bool Unordered) {
    std::string log;
    for (int i = 0; i < Entries; ++i) {
        // With Unordered, entry 31 gets 86340 + 31 + 30 = 86401, one second past midnight, while
        // entry 32 after it gets 86372, still 23:59:32 of the day before.
        const int second = 86340 + i + (Unordered && i % 2 == 1 ? 30 : 0);
        // Knows one midnight only, so the seconds have to stay below 172800; 300 entries reach
        // 86669 at most.
        const std::string day = second >= 86400 ? "2026-12-15 " : "2026-12-14 ";
        // The error test comes first, so entry 35, a multiple of both 5 and 7, is an ERROR.
        log += Entry(day + Clock(second), i % 5 == 0 ? "ERROR" : (i % 7 == 0 ? "WARN" : "INFO"), i,
                     i % 5 == 0);
    }
    return log;
}

// A log of times of day alone over two midnights: entries from 23:58:00 on,
// 40 seconds apart.
std::string TimeOfDayLog(int Entries) {
    std::string log;
    for (int i = 0; i < Entries; ++i) {
        // Entry 3 falls on the first midnight (86280 + 120 = 86400) and entry 2163 on the second,
        // so a log needs more than 2163 entries to pass both.
        log += Entry(Clock(86280 + i * 40), i % 5 == 0 ? "ERROR" : "INFO", i, i % 5 == 0);
    }
    return log;
}

// The times and levels of the timed lines of Plain, in one walk in order.
std::vector<TTimedEntry> Walked(const std::string& Plain, const TTimeForm& Form) {
    std::vector<TTimedEntry> entries;
    // One walk takes all lines in file order: in a log of times of day alone, nothing but that
    // order tells one day from the next.
    TTimeWalk walk(Form);
    std::size_t at = 0;
    while (at < Plain.size()) {
        // Plain has to end in a line break, as the lines from Entry do. Otherwise find returns
        // npos, and end + 1 wraps to 0 and starts the walk over.
        const std::size_t end = Plain.find('\n', at);
        const std::string_view line = std::string_view(Plain).substr(at, end - at);
        if (const std::optional<std::int64_t> micros = walk.Next(line)) {
            // INFO lines go in as None, which changes nothing in the buckets: they count all but
            // errors and warnings together.
            const ELevel level = line.find("ERROR") != std::string_view::npos  ? ELevel::Error
                                 : line.find("WARN") != std::string_view::npos ? ELevel::Warning
                                                                               : ELevel::None;
            entries.push_back({at, level, *micros});
        }
        at = end + 1;
    }
    return entries;
}

class TimeSeekTest : public ::testing::Test {
protected:
    // The buckets (Buckets of them) the level pass records for the log
    // Plain cut into chunks of ChunkBytes.
    std::shared_ptr<TTimeBuckets> Recorded(const std::shared_ptr<const TLogDocument>& Document,
                                           std::uint64_t ChunkBytes, std::size_t Buckets,
                                           TTimeForm& Form) {
        // Also fills Form, which the recorder below needs and the caller goes on to use.
        const TEntryShape shape = LearnEntryShape(*Document, &Form);
        auto buckets = std::make_shared<TTimeBuckets>(Document->Size(), Buckets);
        // The ranges, the pass and the recorder's chunk count must all be made with the same
        // ChunkBytes.
        const std::shared_ptr<TLevelRanges> ranges = TLevelPass::NewRanges(*Document, ChunkBytes);
        const TLevelPass pass(Document, shape, ranges, ChunkBytes,
                              std::make_shared<TTimeRecorder>(
                                  Form, buckets, TLevelPass::ChunkCount(*Document, ChunkBytes)));
        // The pass works in the background from its construction on, so its error and the buckets
        // are looked at only once it has finished.
        while (!pass.Finished()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Not an ASSERT, as those return without a value and this function has to return the
        // buckets.
        EXPECT_FALSE(pass.Error());
        return buckets;
    }

    test::TLogFolder fFolder;
};

TEST_F(TimeSeekTest, TheLevelPassRecordsWhatOneWalkInFileOrderFindsAtEveryChunkSize) {
    const struct {
        const char* Name;
        std::string Plain;
    } logs[] = {{"dated, in order", DatedLog(300, false)},
                {"dated, two clocks", DatedLog(300, true)},
                {"times of day over midnight", TimeOfDayLog(4000)}};
    for (const auto& log : logs) {
        SCOPED_TRACE(log.Name);
        const auto document = test::OpenLog(fFolder.WriteLog(ByteString(log.Plain)), 1252);
        // Chunks of 1 and 37 bytes are shorter than a dated entry line (48 bytes and more), so
        // some hold no start of a line and many cut a time or a level in two.
        for (const std::uint64_t chunk :
             {std::uint64_t{1}, std::uint64_t{37}, std::uint64_t{4096}, TLevelPass::kChunkBytes}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            TTimeForm form(2026);
            const std::shared_ptr<TTimeBuckets> buckets = Recorded(document, chunk, 64, form);
            ASSERT_TRUE(buckets->Complete());
            TTimeBuckets expected(document->Size(), 64);
            // Walked reads with the form that Recorded has just filled, so both sides understand
            // the times alike.
            expected.Add(Walked(log.Plain, form));
            EXPECT_EQ(buckets->Snapshot(), expected.Snapshot());
        }
    }
}

// The number of the request on the line at Head of Plain.
int RequestAt(const std::string& Plain, std::uint64_t Head) {
    // Head has to be on the first line of an entry: a stack trace line does not end in a number,
    // and stoi would throw.
    const std::size_t end = Plain.find('\n', Head);
    const std::size_t number = Plain.rfind(' ', end) + 1;
    return std::stoi(Plain.substr(number, end - number));
}

TEST_F(TimeSeekTest, GoesToTheFirstEntryInFileOrderAtOrAfterTheTime) {
    const std::string ordered = DatedLog(300, false);
    const std::string unordered = DatedLog(300, true);
    const std::string days = TimeOfDayLog(4000);
    const struct {
        const char* Name;
        // A reference to one of the three strings above, so the rows share the logs and do not
        // copy them.
        const std::string& Plain;
        const char* Query;
        int Request; // the entry it lands on
    } cases[] = {
        {"a second", ordered, "2026-12-15 00:01:10", 130},
        {"a fraction between two entries", ordered, "2026-12-14 23:59:00.500", 1},
        {"a minute", ordered, "2026-12-15 00:02", 180},
        {"a date alone, the log's first day", ordered, "2026-12-14", 0},
        {"a date alone, the next day", ordered, "2026-12-15", 60},
        {"a time of day alone, on the log's first day", ordered, "23:59:30", 30},
        {"a time of day alone, the log starts after it", ordered, "00:01", 120},
        // Odd entries' clock runs 30 seconds ahead: the first in file order
        // at or after the time is one of them, with later ones before it.
        {"two clocks", unordered, "2026-12-15 00:00:05", 35},
        {"two clocks, at midnight", unordered, "2026-12-15 00:00:00", 31},
        {"times of day, the first day", days, "23:58:40", 1},
        {"times of day, after midnight", days, "00:00:40", 4},
        {"times of day, noon of the second day", days, "12:00", 1083},
    };
    // The dated log starts at 23:59:00, so 00:01:10 of the next day is 60 + 70 = 130 seconds on,
    // entry 130. For noon in the log of times of day, 129600 - 86280 = 43320 seconds at 40 an
    // entry give 1083. With two clocks, 00:00:05 is second 86405, which odd entries reach from 35
    // on and even ones only from 66.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto document = test::OpenLog(fFolder.WriteLog(ByteString(c.Plain)), 1252);
        const std::optional<TTimeQuery> query = ParseTimeQuery(c.Query);
        ASSERT_TRUE(query);
        for (const std::uint64_t chunk :
             {std::uint64_t{29}, std::uint64_t{53}, TLevelPass::kChunkBytes}) {
            // One bucket gives no hint where in the log a time lies; 5000 are far more than the
            // 300 entries of a dated log, so most stay empty. The entry found must not depend on
            // either.
            for (const std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{5000}}) {
                SCOPED_TRACE("chunk " + std::to_string(chunk) + ", buckets " +
                             std::to_string(count));
                TTimeForm form(2026);
                const auto buckets = Recorded(document, chunk, count, form);
                const TTimeSeek seek = SeekTime(*document, form, *buckets, *query);
                ASSERT_EQ(seek.Outcome, TTimeSeek::EOutcome::Found);
                // Checked apart from the number, since RequestAt would read the same request from
                // a Head in the middle of the line.
                ASSERT_TRUE(seek.Head == 0 || c.Plain[seek.Head - 1] == '\n');
                EXPECT_EQ(RequestAt(c.Plain, seek.Head), c.Request);
            }
        }
    }
}

// The log runs from 23:59:00 to 86340 + 299 = 86639, which is 00:03:59 of the next day. A query
// shorter than a full time stands for its whole minute or day, and the log counts as later only
// when all of that has passed.
TEST_F(TimeSeekTest, ATimeOutsideTheLogSaysWhereItBeginsAndEnds) {
    const std::string ordered = DatedLog(300, false);
    const auto document = test::OpenLog(fFolder.WriteLog(ByteString(ordered)), 1252);
    TTimeForm form(2026);
    const auto buckets = Recorded(document, 100, 16, form);
    const struct {
        const char* Query;
        TTimeSeek::EOutcome Outcome;
    } cases[] = {
        {"2026-12-14 23:58:59", TTimeSeek::EOutcome::BeforeStart},
        {"2026-12-13", TTimeSeek::EOutcome::BeforeStart},
        // The minute 23:58 ends before the log starts; the minute 23:59 not.
        {"2026-12-14 23:58", TTimeSeek::EOutcome::BeforeStart},
        {"2026-12-14 23:59", TTimeSeek::EOutcome::Found},
        {"2026-12-15 00:03:59.001", TTimeSeek::EOutcome::AfterEnd},
        {"2026-12-16", TTimeSeek::EOutcome::AfterEnd},
        // A time of day the first day has passed: the next day, after the end.
        {"23:00", TTimeSeek::EOutcome::AfterEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Query);
        const TTimeSeek seek = SeekTime(*document, form, *buckets, *ParseTimeQuery(c.Query));
        EXPECT_EQ(seek.Outcome, c.Outcome);
        // The first and last times are given with every outcome, Found included.
        EXPECT_EQ(TimeText(seek.Times.Min, false), u"2026-12-14 23:59:00.000");
        EXPECT_EQ(TimeText(seek.Times.Max, false), u"2026-12-15 00:03:59.000");
    }
    // No line with a time.
    const auto plain = test::OpenLog(fFolder.WriteLog("no time here\nnor here\n"), 1252);
    TTimeForm none(2026);
    EXPECT_EQ(
        SeekTime(*plain, none, *Recorded(plain, 4, 4, none), *ParseTimeQuery("12:00")).Outcome,
        TTimeSeek::EOutcome::NoTimes);
}

// Microseconds are cut, not rounded: 3723004999 still ends in .004. With true the date is left out
// and the day is named from the second on, so one day plus 01:02:03.004 is day 2. A span has its
// sign in front and puts full days before the clock.
TEST(TimeTextTest, TimesAndSpansAsTheBadgeShowsThem) {
    EXPECT_EQ(TimeText(0, false), u"1970-01-01 00:00:00.000");
    EXPECT_EQ(TimeText(kMicrosPerDay + 3723004000, true), u"01:02:03.004 (day 2)");
    EXPECT_EQ(TimeText(3723004999, true), u"01:02:03.004");
    EXPECT_EQ(SpanText(192405000), u"+00:03:12.405");
    EXPECT_EQ(SpanText(-1000000), u"-00:00:01.000");
    EXPECT_EQ(SpanText(kMicrosPerDay + 7200000000), u"+1d 02:00:00.000");
}

} // namespace
} // namespace vortelle
