// The entries at warning or above the level pass records (and the index, asked
// to), against one walk of the whole log line by line: real-shaped logs, every chunk size from a
// few bytes (entries and head lines cut by chunk edges and by segment cuts) to the production size;
// and the look-back that gives the rows on screen their level before the index has got there.

#include "logcore/LevelRanges.h"
#include "logcore/EntryLevels.h"
#include "logcore/EntryShape.h"
#include "logcore/LevelPass.h"
#include "logcore/LineBreaks.h"
#include "logcore/LogIndexer.h"
#include "tests/logcore/LogFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

using enum ELevel;

// One sample log: Name labels failures through SCOPED_TRACE, Plain holds the exact bytes written
// to disk, so its line ends and a missing final break are part of the case.
struct TLogCase {
    const char* Name;
    std::string Plain;
};

// A count of zero or less gives an empty string.
std::string Repeated(std::string_view Text, int Times) {
    std::string text;
    for (int i = 0; i < Times; ++i) {
        text += Text;
    }
    return text;
}

// Built once and shared by the tests. The order matters: several tests take front() and count on
// its entries, so a change to the first log has to be matched in
// RangesAreFoundByOffsetAndByLevelForwardAndBack, which expects three ranges: an error, a warning
// and a fatal one. That log also ends without a line break, so its last range has to be closed by
// the end of the file.
const std::vector<TLogCase>& Logs() {
    static const std::vector<TLogCase> logs = {
        {"log4j with Java stack traces, LF",
         "2024-05-01 12:00:00,123 INFO  [main] c.a.App - started\n"
         "2024-05-01 12:00:01,000 ERROR [main] c.a.Svc - request failed\n"
         "java.lang.IllegalStateException: bad state\n"
         "\tat com.acme.Svc.run(Svc.java:42)\n"
         "Caused by: java.io.IOException: Error reading\n"
         "\t... 12 more\n"
         "2024-05-01 12:00:02,000 WARN  [main] c.a.Svc - slow\n"
         "2024-05-01 12:00:03,000 INFO  [main] c.a.Svc - Retrying after error\n"
         "2024-05-01 12:00:04,000 FATAL [main] c.a.Svc - down\n"
         "\tat com.acme.Svc.stop(Svc.java:7)"},
        {".NET console logger, CR LF", "info: Microsoft.Hosting.Lifetime[14]\r\n"
                                       "      Now listening on: http://localhost:5000\r\n"
                                       "fail: Microsoft.AspNetCore.Server.Kestrel[13]\r\n"
                                       "      Unhandled exception while processing the request.\r\n"
                                       "System.InvalidOperationException: boom\r\n"
                                       "   at App.Svc.Run() in /src/Svc.cs:line 12\r\n"
                                       "warn: App.Worker[0]\r\n"
                                       "      Disk almost full\r\n"
                                       "info: App.Worker[0]\r\n"},
        {"Python with a traceback, lone CRs",
         "2024-05-01 12:00:00,123 - app - INFO - starting\r"
         "2024-05-01 12:00:01,123 - app - ERROR - failed to parse\r"
         "Traceback (most recent call last):\r"
         "  File \"/app/main.py\", line 12, in <module>\r"
         "ValueError: invalid literal\r"
         "\r"
         "2024-05-01 12:00:02,123 - app - DEBUG - done\r"},
        {"a head line longer than segments and chunks, its level far in",
         "2024-05-01 12:00:00,123 INFO  [main] c.a.App - started\n" +
             ("2024-05-01 12:00:01,000 [" + Repeated("worker-thread-", 20) + "] ERROR c.a.Svc - " +
              Repeated("x", 900) + "\n") +
             "\tat com.acme.Svc.run(Svc.java:42)\n" +
             Repeated("2024-05-01 12:00:02,000 WARN  [main] c.a.Svc - slow\n", 3) +
             "2024-05-01 12:00:03,000 INFO  [main] " + Repeated("y", 700) + "\n" +
             "2024-05-01 12:00:04,000 ERROR [main] last\n"},
        {"no recognisable heads: every line its own entry",
         "hello\nERROR: not a known shape?\n  indented\nat com.x.Y\n"},
    };
    return logs;
}

// Bytes [Start, TextEnd) and the start of the next line, for each line of
// Plain (LF, CR LF and a lone CR end one).
struct TPlainLine {
    std::uint64_t Start;
    std::uint64_t TextEnd;
};

// Returns at least one line, even for an empty log. "a\r\nb" gives {0,1} and {3,4}: TextEnd stops
// before the break, and the next Start lies after the whole of it.
std::vector<TPlainLine> PlainLines(const std::string& Plain) {
    std::vector<TPlainLine> lines;
    std::uint64_t start = 0;
    for (std::uint64_t i = 0; i < Plain.size(); ++i) {
        if (Plain[i] == '\r' || Plain[i] == '\n') {
            lines.push_back({start, i});
            // Steps over the LF of a pair, so that CR LF ends one line; otherwise an empty line
            // would appear between the two bytes.
            if (Plain[i] == '\r' && i + 1 < Plain.size() && Plain[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // Pushed without a condition: after a final break this is an empty line whose Start equals the
    // log's size, which callers that look up offsets have to leave out.
    lines.push_back({start, Plain.size()});
    return lines;
}

// Learns from every line of the log, whereas LearnEntryShape works from samples of the document.
// The comparisons below hold only while both come to the same heads for these logs.
TEntryShape ShapeOf(const std::string& Plain) {
    TEntryShape shape;
    for (const TPlainLine& line : PlainLines(Plain)) {
        shape.Learn(std::string_view(Plain).substr(line.Start, line.TextEnd - line.Start));
    }
    return shape;
}

// The ranges one walk over the whole log gives, and each line's level.
std::vector<TLevelRange> WalkedRanges(const std::string& Plain, const TEntryShape& Shape,
                                      std::vector<ELevel>* Levels = nullptr) {
    std::vector<TLevelRange> ranges;
    // True while the last range pushed still waits for its End.
    bool open = false;
    TLevelWalk walk(Shape);
    for (const TPlainLine& line : PlainLines(Plain)) {
        // The walk carries state from line to line, so each line goes in once and in file order.
        const ELevel level =
            walk.Next(std::string_view(Plain).substr(line.Start, line.TextEnd - line.Start));
        // One level for each line, continuation lines included, so that an index into Levels
        // matches the same index into PlainLines.
        if (Levels) {
            Levels->push_back(level);
        }
        // A continuation line belongs to the entry above it, so it neither closes the open range
        // nor starts another, whatever words it holds.
        if (!walk.LastStarted()) {
            continue;
        }
        // Closing comes before the push below, because back() would then be the new range. In the
        // first log the error opens at 55 and the WARN head closes it at 253, where the warning's
        // own range starts.
        if (open) {
            ranges.back().End = line.Start;
            open = false;
        }
        // Relies on ELevel being ordered by severity. An entry below warning gets no range but has
        // already closed the one before it.
        if (level >= Warning) {
            // The End of 0 is a placeholder, filled in by the next entry's start or by the end of
            // the log.
            ranges.push_back({line.Start, 0, level});
            open = true;
        }
    }
    if (open) {
        ranges.back().End = Plain.size();
    }
    return ranges;
}

// Ranges are compared as text, one to a line, so that a failed check prints readable offsets and
// level names.
std::string Described(const std::vector<TLevelRange>& Ranges) {
    std::string text;
    for (const TLevelRange& range : Ranges) {
        text += "[" + std::to_string(range.Start) + "," + std::to_string(range.End) + ") " +
                std::string(LevelName(range.Level)) + "\n";
    }
    return text;
}

class LevelRangesTest : public ::testing::Test {
protected:
    // The hold is not tied to one pass, so it is lifted here even when a failed ASSERT leaves a
    // test early; otherwise the passes of later tests would stay held.
    void TearDown() override { testing_seam::HoldLevelPass(false); }

    test::TLogFolder fFolder;
};

// Polls without a time limit, so the job must be neither held nor paused when this is called.
// Finished says nothing of success: callers check Error or Complete afterwards.
template <class TJob> void WaitUntilFinished(const TJob& Job) {
    while (!Job.Finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(LevelRangesTest, TheLevelPassAndTheIndexRecordWhatOneWalkOfTheWholeLogFinds) {
    for (const TLogCase& log : Logs()) {
        SCOPED_TRACE(log.Name);
        const TEntryShape shape = ShapeOf(log.Plain);
        const std::vector<TLevelRange> walked = WalkedRanges(log.Plain, shape);
        const auto path = fFolder.WriteLog(ByteString(log.Plain));
        // The file is written once for each log and opened again for each segment size, since the
        // segment size is given at opening.
        for (const std::uint64_t segment : {std::uint64_t{16}, std::uint64_t{64}, kSegmentBytes}) {
            const auto document = test::OpenLog(path, 1252, segment);
            for (const std::uint64_t chunk : {std::uint64_t{1}, std::uint64_t{5}, std::uint64_t{37},
                                              std::uint64_t{200}, TLogIndexer::kChunkBytes}) {
                SCOPED_TRACE("segment " + std::to_string(segment) + ", chunk " +
                             std::to_string(chunk));
                {
                    SCOPED_TRACE("level pass");
                    // The ranges are made for the same chunk size as the pass that fills them; the
                    // two values have to stay equal.
                    const std::shared_ptr<TLevelRanges> ranges =
                        TLevelPass::NewRanges(*document, chunk);
                    const TLevelPass pass(document, LearnEntryShape(*document), ranges, chunk);
                    WaitUntilFinished(pass);
                    ASSERT_FALSE(pass.Error());
                    // Checked before All is compared, so that a partly filled result is reported
                    // as such and not as wrong ranges.
                    ASSERT_TRUE(ranges->Complete());
                    EXPECT_EQ(Described(ranges->All()), Described(walked));
                }
                {
                    SCOPED_TRACE("index with levels");
                    // The last argument switches level recording on. The index is handed no shape
                    // and has to learn the heads by itself.
                    const TLogIndexer index(document, chunk, true);
                    WaitUntilFinished(index);
                    ASSERT_FALSE(index.Error());
                    ASSERT_TRUE(index.Levels()->Complete());
                    EXPECT_EQ(Described(index.Levels()->All()), Described(walked));
                }
            }
        }
    }
}

// The chunk scan alone, its line breaks marked a word or two at a time: lines
// longer than a block, breaks and CR LF pairs on a block's edge and on a
// chunk's, joined in order, find what the walk finds.
TEST_F(LevelRangesTest, ChunksScannedInSmallBlocksJoinToWhatOneWalkFinds) {
    for (const TLogCase& log : Logs()) {
        SCOPED_TRACE(log.Name);
        const TEntryShape shape = ShapeOf(log.Plain);
        const std::string walked = Described(WalkedRanges(log.Plain, shape));
        const auto* data = reinterpret_cast<const std::uint8_t*>(log.Plain.data());
        const std::size_t size = log.Plain.size();
        // The last size makes the whole log a single chunk, with no edges to join.
        for (const std::size_t chunk : {std::size_t{7}, std::size_t{100}, std::size_t{333}, size}) {
            for (const std::size_t block : {std::size_t{64}, std::size_t{128}}) {
                SCOPED_TRACE("chunk " + std::to_string(chunk) + ", blocks of " +
                             std::to_string(block));
                // Rounds up, so a short last chunk counts: 458 bytes in chunks of 100 give 5, the
                // last one holding bytes 400 to 457.
                const std::size_t count = (size + chunk - 1) / chunk;
                TLevelRanges ranges(count, size);
                for (std::size_t k = 0; k < count; ++k) {
                    const std::size_t at = k * chunk;
                    const std::size_t end = std::min(size, at + chunk);
                    // The bytes handed over run up to kLevelBytes past the chunk, capped at the
                    // log's end, so that a head starting just before the edge can still show its
                    // level.
                    const std::size_t reach = std::min(size, end + kLevelBytes);
                    // Tells the scan that its first bytes continue a line begun in an earlier
                    // chunk. The first chunk starts a line by definition, and the test on at keeps
                    // data[at - 1] in bounds. A chunk that opens on the LF of a CR LF pair follows
                    // a CR, so this is false there too.
                    const bool midLine = at > 0 && !IsBreakByte(data[at - 1]);
                    ranges.Record(k, end,
                                  ScanChunkLevels(shape, std::span(data + at, reach - at), at, end,
                                                  midLine, block));
                }
                ASSERT_TRUE(ranges.Complete());
                EXPECT_EQ(Described(ranges.All()), walked);
            }
        }
    }
}

// Two stages: a pass that is paused and then resumed must complete, and a pass cancelled while
// held must end with its ranges incomplete.
TEST_F(LevelRangesTest, APausedLevelPassGoesOnWhenResumedAndAHeldOneIsCancelledWithItsLog) {
    const auto document = test::OpenLog(fFolder.WriteLog(ByteString(Logs().front().Plain)), 1252);
    {
        // Set before the pass is built, because the pass starts its work on construction.
        testing_seam::HoldLevelPass(true);
        const std::shared_ptr<TLevelRanges> ranges = TLevelPass::NewRanges(*document, 50);
        TLevelPass pass(document, LearnEntryShape(*document), ranges, 50);
        // Paused while held, so no worker has a chunk in hand.
        pass.Pause(true);
        // With the hold gone, only the pause keeps the workers back, and that is what the next
        // checks measure.
        testing_seam::HoldLevelPass(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(pass.Finished());
        EXPECT_EQ(ranges->Reached(), 0u);
        pass.Pause(false);
        WaitUntilFinished(pass);
        EXPECT_TRUE(ranges->Complete());
    }
    testing_seam::HoldLevelPass(true);
    // Declared outside the block so that the ranges outlive the pass and can be looked at after it
    // is destroyed.
    const std::shared_ptr<TLevelRanges> ranges = TLevelPass::NewRanges(*document, 50);
    {
        TLevelPass pass(document, LearnEntryShape(*document), ranges, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(pass.Finished());
        EXPECT_EQ(ranges->Reached(), 0u);
        pass.Cancel();
        // Cancel ends the job at once, with no wait, although no chunk was scanned. The block then
        // destroys the pass with the hold still on.
        EXPECT_TRUE(pass.Finished());
    }
    EXPECT_FALSE(ranges->Complete());
}

TEST_F(LevelRangesTest, RangesAreFoundByOffsetAndByLevelForwardAndBack) {
    const TLogCase& log = Logs().front();
    const auto document = test::OpenLog(fFolder.WriteLog(ByteString(log.Plain)), 1252);
    const std::shared_ptr<TLevelRanges> ranges = TLevelPass::NewRanges(*document, 50);
    const TLevelPass pass(document, LearnEntryShape(*document), ranges, 50);
    WaitUntilFinished(pass);
    const TLevelRanges& levels = *ranges;
    const std::vector<TLevelRange> all = levels.All();
    // An ASSERT, since the three elements are indexed next. In bytes they are error [55,253),
    // warning [253,305) and fatal [373,458), with an info entry before the first and another
    // between the last two.
    ASSERT_EQ(all.size(), 3u);
    const TLevelRange error = all[0];
    const TLevelRange warning = all[1];
    const TLevelRange fatal = all[2];
    EXPECT_EQ(error.Level, Error);
    EXPECT_EQ(warning.Level, Warning);
    EXPECT_EQ(fatal.Level, Fatal);
    EXPECT_EQ(fatal.End, log.Plain.size());
    // Offset 0 lies in the leading info entry, which has no range.
    EXPECT_FALSE(levels.At(0));
    EXPECT_EQ(levels.At(error.Start), error);
    // Ranges are half-open: byte 252 is still the error's, while 305, the warning's End, already
    // belongs to the info entry after it.
    EXPECT_EQ(levels.At(error.End - 1), error);
    EXPECT_FALSE(levels.At(warning.End));
    EXPECT_EQ(levels.NextFrom(0, Error), error);
    // NextFrom goes by where a range starts, not by what it covers: from 56, still inside the
    // error, the search moves on. The level is a minimum, so asking for Error passes over the
    // warning and accepts Fatal.
    EXPECT_EQ(levels.NextFrom(error.Start + 1, Error), fatal);
    EXPECT_EQ(levels.NextFrom(error.Start, Warning), error);
    EXPECT_EQ(levels.NextFrom(error.Start + 1, Warning), warning);
    EXPECT_FALSE(levels.NextFrom(fatal.Start + 1, Warning));
    // PreviousBefore leaves out a range that starts at the offset itself, so the fatal entry does
    // not find itself, and the nearer warning is skipped as too low.
    EXPECT_EQ(levels.PreviousBefore(fatal.Start, Error), error);
    EXPECT_EQ(levels.PreviousBefore(fatal.Start, Warning), warning);
    EXPECT_FALSE(levels.PreviousBefore(error.Start, Warning));
}

TEST_F(LevelRangesTest, ByDefaultTheIndexRecordsNoLevels) {
    const auto document = test::OpenLog(fFolder.WriteLog(ByteString(Logs().front().Plain)), 1252);
    TLogIndexer index(document, 50);
    while (!index.Finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(index.Levels()->Count(), 0u);
    // Without levels the index does not learn the heads either.
    EXPECT_FALSE(index.EntryShape().KnowsHeads());
}

TEST_F(LevelRangesTest, TheShapeIsLearntFromTheLogsSamples) {
    // A head shape met only further in (past the head's sample) is learnt
    // from a later sample.
    std::string plain = Repeated("2024-05-01 12:00:00,123 INFO  [main] c.a.App - started\n", 2000);
    // The first shape fills 2000 lines of 55 bytes, so the second appears only from byte 110000
    // on.
    plain += Repeated("12:00:01.000 ERROR Request failed\n   at App.Run()\n", 3000);
    const auto document = test::OpenLog(fFolder.WriteLog(ByteString(plain)), 1252);
    const TEntryShape shape = LearnEntryShape(*document);
    // The probes carry no level and times not found in the log, so a match has to come from the
    // form of the head. The stack line below is as frequent as the heads of its shape and must
    // still not count as one.
    EXPECT_TRUE(shape.StartsEntry("2024-05-02 13:00:00,000 [main] no level here"));
    EXPECT_TRUE(shape.StartsEntry("12:00:05.000 no level either"));
    EXPECT_FALSE(shape.StartsEntry("   at App.Run()"));
}

TEST_F(LevelRangesTest, TheLookBackGivesEachLineItsEntrysLevelWithinItsReach) {
    // A stack trace of 40 lines under an error head, then an info entry.
    std::string plain = "2024-05-01 12:00:00,123 INFO  [main] started\n"
                        "2024-05-01 12:00:01,000 ERROR [main] failed\n"
                        "java.lang.IllegalStateException: bad state\n";
    plain += Repeated("\tat com.acme.Svc.run(Svc.java:42)\n", 40);
    plain += "2024-05-01 12:00:02,000 DEBUG [main] done\n\tdetail\n";
    const auto document = test::OpenLog(fFolder.WriteLog(ByteString(plain)), 1252);
    const TEntryShape shape = ShapeOf(plain);
    std::vector<ELevel> walked;
    // Only the levels by line are wanted here; the returned ranges are dropped.
    WalkedRanges(plain, shape, &walked);
    const std::vector<TPlainLine> lines = PlainLines(plain);
    // Every line start, and a byte inside each line, looked up at once.
    std::vector<std::uint64_t> offsets;
    std::vector<ELevel> expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The empty line after the final break starts at the log's size, where there is no byte to
        // look up.
        if (lines[i].Start >= plain.size()) {
            continue;
        }
        offsets.push_back(lines[i].Start);
        expected.push_back(walked[i]);
        // Only lines of two bytes or more have a second byte within their text.
        if (lines[i].TextEnd > lines[i].Start + 1) {
            offsets.push_back(lines[i].Start + 1);
            expected.push_back(walked[i]);
        }
    }
    EXPECT_EQ(LevelsAt(*document, shape, offsets), expected);
    // The screen's rows alone, deep in the trace: the head is found above.
    const std::vector<std::uint64_t> screen{lines[30].Start, lines[31].Start, lines[43].Start,
                                            lines[44].Start};
    EXPECT_EQ(LevelsAt(*document, shape, screen),
              (std::vector<ELevel>{Error, Error, Debug, Debug}));
    // Beyond the look-back's reach in lines, or in bytes, no level.
    EXPECT_EQ(LevelsAt(*document, shape, std::span(screen).first(1), {8, 64 * 1024}),
              std::vector<ELevel>{None});
    // Here 64 lines would be enough, but the head starts 1005 bytes back, beyond the 200 allowed.
    // Either limit alone stops the search.
    EXPECT_EQ(LevelsAt(*document, shape, std::span(screen).first(1), {64, 200}),
              std::vector<ELevel>{None});
}

} // namespace
} // namespace vortelle
