// Entries of real-shaped logs: which lines start one (learnt from the log
// itself), and the level each line takes from its entry's head, walked in
// one pass and in chunks joined afterwards.

#include "logcore/EntryShape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vortelle {
namespace {

using enum ELevel;

// One line of a sample log with what the tests expect of it. The texts are string literals, some
// handed on as views in temporary vectors, so the characters outlive the vectors that point at
// them.
struct TLine {
    std::string_view Text;
    // Whether the line starts an entry once the shape has learnt from the whole log it stands in.
    // The answer belongs to the log and not to the text alone: an indented line is a continuation
    // under log4j heads, but an entry of its own in the log without recognisable heads.
    bool Starts;
    // The level the line takes: its head's.
    ELevel Level;
};

// A sample log serves twice: its lines are the samples the shape learns from, and then the text
// that is walked with that shape.
struct TLog {
    const char* Name;
    // The order matters, because a continuation line takes its level from the nearest head above
    // it. A line added or moved here can change the level expected of the lines below, and the
    // heads that are learnt.
    std::vector<TLine> Lines;
};

// Turns a level into text, so that a failed comparison prints names. A level with an empty name
// becomes "none" and does not print as an empty string.
std::string Shown(ELevel Level) {
    const std::string_view name = LevelName(Level);
    return name.empty() ? "none" : std::string(name);
}

// Gives the shape the continuation lines along with the heads, unmarked, so learning has to tell
// stack frames and wrapped text from heads by itself. The Starts flags are left out of it and
// serve only as the expected answers.
TEntryShape Learnt(const TLog& Log) {
    std::vector<std::string_view> samples;
    for (const TLine& line : Log.Lines) {
        samples.push_back(line.Text);
    }
    TEntryShape shape;
    shape.Learn(samples);
    return shape;
}

// Built on the first call and then shared by the tests, which get a const reference. The list
// lives until the program ends, so references to its logs and lines stay valid.
const std::vector<TLog>& Logs() {
    static const std::vector<TLog> logs = {
        {"log4j with a Java stack trace",
         {
             {"2024-05-01 12:00:00,123 INFO  [main] c.a.App - started", true, Info},
             {"2024-05-01 12:00:01,000 ERROR [main] c.a.Svc - request failed", true, Error},
             {"java.lang.IllegalStateException: bad state", false, Error},
             {"\tat com.acme.Svc.run(Svc.java:42)", false, Error},
             {"\tat java.base/java.lang.Thread.run(Thread.java:833)", false, Error},
             {"Caused by: java.io.IOException: Error reading", false, Error},
             {"\t... 12 more", false, Error},
             {"", false, Error},
             {"2024-05-01 12:00:02,000 INFO  [main] c.a.Svc - Retrying after error", true, Info},
             {"2024-05-01 12:00:03,000 request handled, errors=0", true, None},
             {"  continued text", false, None},
         }},
        {".NET console logger, its message on the next line, with an exception",
         {
             {"info: Microsoft.Hosting.Lifetime[14]", true, Info},
             {"      Now listening on: http://localhost:5000", false, Info},
             {"fail: Microsoft.AspNetCore.Server.Kestrel[13]", true, Error},
             {"      Unhandled exception while processing the request.", false, Error},
             {"System.InvalidOperationException: boom", false, Error},
             {" ---> System.NullReferenceException: inner", false, Error},
             {"   at App.Svc.Run() in /src/Svc.cs:line 12", false, Error},
             {"   --- End of inner exception stack trace ---", false, Error},
             {"--- End of stack trace from previous location ---", false, Error},
             {"warn: App.Worker[0]", true, Warning},
             {"      Disk almost full", false, Warning},
         }},
        {"Python logging with a traceback",
         {
             {"2024-05-01 12:00:00,123 - app - INFO - starting", true, Info},
             {"2024-05-01 12:00:01,123 - app - ERROR - failed to parse", true, Error},
             {"Traceback (most recent call last):", false, Error},
             {"  File \"/app/main.py\", line 12, in <module>", false, Error},
             {"    main()", false, Error},
             {"ValueError: invalid literal for int() with base 10: 'x'", false, Error},
             {"", false, Error},
             {"During handling of the above exception, another exception occurred:", false, Error},
             {"KeyError: 'y'", false, Error},
             {"2024-05-01 12:00:02,123 - app - DEBUG - done", true, Debug},
         }},
        {"Python's basic format",
         {
             {"ERROR:root:could not connect", true, Error},
             {"Traceback (most recent call last):", false, Error},
             {"  File \"x.py\", line 1, in <module>", false, Error},
             {"ConnectionError: refused", false, Error},
             {"WARNING:root:retrying", true, Warning},
         }},
        {"Serilog with a .NET stack trace",
         {
             {"[12:00:00 INF] Started", true, Info},
             {"[12:00:01 ERR] Request failed", true, Error},
             {"System.Exception: boom", false, Error},
             {"   at App.Program.Main() in C:\\src\\Program.cs:line 12", false, Error},
             {"[12:00:02 WRN] Slow", true, Warning},
         }},
        {"Event Viewer's text export, a message of two lines",
         {
             {"Error\t5/1/2024 12:00:00 PM\tApplication Error\t1000\tNone\tFaulting app", true,
              Error},
             {"Faulting module: x.dll", false, Error},
             {"Information\t5/1/2024 12:00:01 PM\tMsiInstaller\t1033\tNone\tInstalled", true, Info},
         }},
        {"syslog priorities and lines without one",
         {
             {"<11>May  1 12:00:00 host app[1]: failed", true, Error},
             {"<14>May  1 12:00:01 host app[1]: ok", true, Info},
             {"  detail", false, Info},
         }},
        {"an access log's lines beside an error log's: entries without a level",
         {
             {"2024-05-01 12:00:01,000 ERROR [main] c.a.Svc - failed", true, Error},
             {"\tat com.acme.Svc.run(Svc.java:42)", false, Error},
             {"10.0.0.1 - - [01/May/2024:12:00:02 +0000] \"GET / HTTP/1.1\" 200 512", true, None},
             {"10.0.0.2 - - [01/May/2024:12:00:03 +0000] \"GET /x HTTP/1.1\" 500 0", true, None},
             {"2024-05-01 12:00:04,000 WARN  [main] c.a.Svc - slow", true, Warning},
         }},
        {"timestamps indented, with their own start",
         {
             {"2024-05-01 12:00:00,123 ERROR x", true, Error},
             {"  2024-05-01 12:00:01,123 WARN indented head", true, Warning},
             {"  at indented continuation", false, Warning},
         }},
        {"timestamps without levels: a wrapped message and a Java stack trace",
         {
             {"2024-05-01 12:00:00 worker started", true, None},
             {"2024-05-01 12:00:01 payload follows:", true, None},
             {"wrapped payload text that goes on", false, None},
             {"Exception in thread \"main\" java.lang.IllegalStateException: bad", false, None},
             {"\tat com.acme.Main.main(Main.java:7)", false, None},
             {"2024-05-01 12:00:02 worker stopped", true, None},
             {"  2024-05-01 12:00:03 an indented head", true, None},
         }},
        {"times of day without levels: a Python traceback",
         {
             {"12:00:00.120 handling request 7", true, None},
             {"Traceback (most recent call last):", false, None},
             {"  File \"/app/main.py\", line 12, in <module>", false, None},
             {"ValueError: bad literal", false, None},
             {"12:00:00.480 handling request 8", true, None},
         }},
        {"a JSON payload wrapped under log4j heads",
         {
             {"2024-05-01 12:00:00,123 INFO  [main] c.a.Api - body:", true, Info},
             {"{\"user\": \"alice\", \"level\": \"error\",", false, Info},
             {"\"level\": \"error\", \"code\": 7}", false, Info},
             {"2024-05-01 12:00:01,000 WARN  [main] c.a.Api - slow", true, Warning},
             {"ERROR:root:a Python line between", true, Error},
         }},
        {"text lines and JSON lines with times of their own in one log",
         {
             {"2024-05-01 12:00:00,123 INFO  [main] c.a.App - started", true, Info},
             {"{\"time\":\"2024-05-01T12:00:01Z\",\"level\":\"error\",\"msg\":\"b\"}", true, Error},
             {"\tat com.acme.X(X.java:1)", false, Error},
             {"2024-05-01 12:00:02,000 WARN  [main] c.a.App - slow", true, Warning},
         }},
        {"NLog with a .NET stack trace under its head",
         {
             {"2024-05-01 12:00:00.1234|ERROR|App.Svc|request failed", true, Error},
             {"System.InvalidOperationException: boom", false, Error},
             {"   at App.Svc.Run() in /src/Svc.cs:line 12", false, Error},
             {"2024-05-01 12:00:00.5678|INFO|App.Svc|recovered", true, Info},
         }},
        {"JSON lines with a time field: each line its own head",
         {
             {"{\"time\":\"2024-05-01T12:00:00Z\",\"level\":\"info\",\"msg\":\"a\"}", true, Info},
             {"{\"time\":\"2024-05-01T12:00:01Z\",\"level\":\"error\",\"msg\":\"b\"}", true, Error},
             {"{\"time\":\"2024-05-01T12:00:02Z\",\"msg\":\"no level\"}", true, None},
         }},
        {"a few timestamps in plain text: no heads by time",
         {
             {"Release notes", true, None},
             {"fixed the parser", true, None},
             {"2024-05-01 12:00:00 was the build", true, None},
             {"more notes", true, None},
             {"and more", true, None},
             {"even more", true, None},
             {"the end", true, None},
             {"2024-05-02 12:00:00 next build", true, None},
             {"really the end", true, None},
         }},
        {"no recognisable heads: every line an entry",
         {
             {"hello", true, None},
             {"  indented", true, None},
             {"at com.x.Y", true, None},
             {"Caused by: nothing", true, None},
         }},
    };
    return logs;
}

// Asks three ways which lines are heads: the plain question, the one that also reports the level
// token, and the walk that carries a level from line to line. The three must agree with the table.
TEST(EntryShape, LearntHeadsAndTheLevelsOfTheirEntries) {
    for (const TLog& log : Logs()) {
        SCOPED_TRACE(log.Name);
        const TEntryShape shape = Learnt(log);
        // The walk carries the current entry's level, so it needs a fresh start for the log and
        // then the log's lines in order.
        TLevelWalk walk(shape);
        // One memo is passed along for the lines of a log, so an answer that wrongly hung on an
        // earlier line would show up here.
        TLevelMemo memo;
        for (const TLine& line : log.Lines) {
            SCOPED_TRACE(std::string(line.Text));
            EXPECT_EQ(shape.StartsEntry(line.Text), line.Starts);
            // With the head's whole token, as the parser finds it.
            TLevelToken token{ELevel::Fatal, 99};
            // The token goes in as Fatal at 99, which no line here expects. A call that left it
            // untouched would fail the checks below, on continuation lines too.
            EXPECT_EQ(shape.StartsEntry(line.Text, token, memo), line.Starts);
            // For a continuation line the expected token is the empty default, even if its text
            // names a level. "Caused by: java.io.IOException: Error reading" must report no token
            // of its own, though the walk gives the line its head's Error.
            const TLevelToken parsed = line.Starts ? FindLevelToken(line.Text) : TLevelToken{};
            EXPECT_EQ(Shown(token.Level), Shown(parsed.Level));
            EXPECT_EQ(token.Offset, parsed.Offset);
            // Next moves the walk on, so it is called once for a line. In the log4j sample the
            // ERROR head sets Error and the six lines below keep it, the empty one included. The
            // next head gives Info although its message ends in "error", and the head with
            // "errors=0" resets the level to None, which "  continued text" then takes.
            EXPECT_EQ(Shown(walk.Next(line.Text)), Shown(line.Level));
            // Speaks of the line last given to Next, so it has to be asked after that call.
            EXPECT_EQ(walk.LastStarted(), line.Starts);
        }
    }
}

TEST(EntryShape, HeadsAreLearntFromSamplesOnly) {
    TEntryShape shape;
    EXPECT_FALSE(shape.KnowsHeads());
    // Before anything is learnt, even a stack frame starts an entry, as no heads are known that it
    // could belong to.
    EXPECT_TRUE(shape.StartsEntry("\tat com.x.Y(Y.java:1)"));
    // A single sample is enough to learn a head from. It has both a timestamp and a level.
    const std::string_view samples[] = {"2024-05-01 12:00:00,123 WARN  [main] x - y"};
    shape.Learn(samples);
    EXPECT_TRUE(shape.KnowsHeads());
    EXPECT_FALSE(shape.StartsEntry("\tat com.x.Y(Y.java:1)"));
    // What is learnt is the form of the timestamp, not its value or the need for a level: another
    // date in the same form is a head without any level token.
    EXPECT_TRUE(shape.StartsEntry("2023-12-31 23:59:59,999 no level of its own"));
    EXPECT_FALSE(shape.StartsEntry("12/31/2023 another shape of date"));
    // A line with a level token of its own is a head whatever its start.
    EXPECT_TRUE(shape.StartsEntry("ERROR: something"));
    // An exception's own line ("Name: text") never marks heads.
    TEntryShape exceptions;
    // The first sample is a real head. The others are exception lines, and the last one even holds
    // the word ERROR after its name.
    const std::string_view traces[] = {"ERROR:root:boom", "ValueError: bad",
                                       "java.lang.Exception: ERROR x"};
    exceptions.Learn(traces);
    // False here also shows that heads were learnt at all, since a shape that knows none takes
    // even a stack frame for a start.
    EXPECT_FALSE(exceptions.StartsEntry("KeyError: 'x'"));
    EXPECT_FALSE(exceptions.StartsEntry("java.io.IOException: y"));
}

// A log walked in chunks, each chunk on its own from None, and joined in
// order, gives every line the level one walk from the start gives it: the
// continuation lines that open a chunk take the level the chunks before it
// end with, also across chunks that hold no head at all.
TEST(EntryShape, ChunksWalkedApartJoinLikeOneWalk) {
    for (const TLog& log : Logs()) {
        SCOPED_TRACE(log.Name);
        // Learnt once from the whole log and shared by the walks below. A shape learnt from one
        // chunk could see nothing but continuation lines and would then take them for entries.
        const TEntryShape shape = Learnt(log);
        std::vector<ELevel> whole;
        TLevelWalk one(shape);
        for (const TLine& line : log.Lines) {
            whole.push_back(one.Next(line.Text));
        }
        const std::size_t count = log.Lines.size();
        // Tries each size from one line, where a continuation line is a chunk without a head, up
        // to the whole log in a single chunk.
        for (std::size_t chunk = 1; chunk <= count; ++chunk) {
            SCOPED_TRACE("chunks of " + std::to_string(chunk) + " lines");
            std::vector<ELevel> joined;
            // The level in force at the end of the chunks joined so far. None is also what a walk
            // starts from by default.
            ELevel before = None;
            for (std::size_t first = 0; first < count; first += chunk) {
                TLevelWalk walk(shape);
                std::vector<ELevel> levels;
                // The last chunk may be shorter than the others, so the end is cut to the number
                // of lines.
                for (std::size_t i = first; i < std::min(count, first + chunk); ++i) {
                    levels.push_back(walk.Next(log.Lines[i].Text));
                }
                for (std::size_t i = 0; i < walk.LeadLines(); ++i) {
                    EXPECT_EQ(levels[i], None) << "a lead line's entry is not known in the chunk";
                    levels[i] = before;
                }
                // Must follow the loop above, which still needs the level from before this chunk.
                // A chunk without heads passes that level on, while one with heads ends with its
                // last head's level. That may be a real None, as after "errors=0", and must not be
                // mistaken for a chunk without heads.
                before = LevelAtEnd(before, walk);
                // Comes before the second walk is made, which reads its starting level from
                // joined. For the first chunk that is element 0, which exists only after this
                // insert.
                joined.insert(joined.end(), levels.begin(), levels.end());

                // The same chunk walked from the known level needs no join.
                TLevelWalk known(shape, joined[first == 0 ? 0 : first - 1]);
                // The first chunk has no line before it to take a level from, so its second walk
                // is left unused.
                if (first > 0) {
                    for (std::size_t i = first; i < std::min(count, first + chunk); ++i) {
                        EXPECT_EQ(Shown(known.Next(log.Lines[i].Text)), Shown(joined[i]));
                    }
                }
            }
            // Stops the test on a mismatch, because the loop below indexes both vectors up to
            // count.
            ASSERT_EQ(joined.size(), whole.size());
            for (std::size_t i = 0; i < count; ++i) {
                SCOPED_TRACE(std::string(log.Lines[i].Text));
                EXPECT_EQ(Shown(joined[i]), Shown(whole[i]));
            }
        }
    }
}

} // namespace
} // namespace vortelle
