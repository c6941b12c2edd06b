// The level a line's own level token gives, for the layouts of the common
// logging frameworks, and the lines whose message talks of errors without
// being one.

#include "logcore/LineLevel.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vortelle {
namespace {

// One row of a table: a log line and the level it must give. Line only points at its text, which
// works because the rows are built from string literals, and those live as long as the program. A
// literal's view ends at its first zero byte, so a row with an embedded zero would be cut there.
struct TLevelCase {
    std::string_view Line;
    ELevel Level;
};

// Turns a level into words so that a failed comparison prints names. A level whose name is empty
// becomes "none", which keeps it visible in the output.
std::string Shown(ELevel Level) {
    const std::string_view name = LevelName(Level);
    return name.empty() ? "none" : std::string(name);
}

// Checks every row even after one fails, since EXPECT_EQ records a failure and goes on.
void ExpectLevels(std::initializer_list<TLevelCase> Cases) {
    for (const TLevelCase& c : Cases) {
        // All rows fail at the same EXPECT_EQ, so the trace is what tells which line was misread.
        SCOPED_TRACE(std::string(c.Line));
        // Both sides pass through Shown, so levels are compared by name: two levels sharing a name
        // would count as equal here.
        EXPECT_EQ(Shown(LineLevel(c.Line)), Shown(c.Level));
    }
}

using enum ELevel;

// The token may stand first, after a date, after a bracketed thread, between pipes or padded
// inside brackets as in "[WARN ]". TRACE is expected as Debug. The first level field decides, so
// "INFO|Logger|an error was expected" stays Info. A header line without a token gives None, even
// where its record's level follows on the next line, because each line is judged alone.
TEST(LineLevel, Log4jLogbackLog4netAndNLog) {
    ExpectLevels({
        {"2024-05-01 12:00:00,123 ERROR [main] c.a.B - msg", Error},
        {"2024-05-01 12:00:00,123 WARN  [main] c.a.B - msg", Warning},
        {"2024-05-01 12:00:00,123 INFO  [main] c.a.B - msg", Info},
        {"2024-05-01 12:00:00,123 DEBUG [main] c.a.B - msg", Debug},
        {"2024-05-01 12:00:00,123 TRACE [main] c.a.B - msg", Debug},
        {"2024-05-01 12:00:00,123 FATAL [main] c.a.B - msg", Fatal},
        {"12:00:00.123 [main] ERROR c.a.B - Retrying", Error},
        {"2024-05-01 12:00:00,123 [1] WARN  App.Service - disk low", Warning},
        {"2024-05-01 12:00:00,123 [WARN ] c.a.B - msg", Warning},
        {"[ERROR] 2024-05-01 12:00:00 c.a.B - msg", Error},
        {"ERROR [main] c.a.B - level first", Error},
        {"2024-05-01T12:00:00.123+02:00 ERROR 1234 --- [main] c.a.B : msg", Error},
        {"2024-05-01 12:00:00.123  WARN 1234 --- [main] c.a.B : msg", Warning},
        {"2024-05-01 12:00:00.1234|ERROR|Logger|msg", Error},
        {"2024-05-01 12:00:00.1234|Warn|Logger|msg", Warning},
        {"2024-05-01 12:00:00.1234|INFO|Logger|an error was expected", Info},
        {"May 01, 2024 12:00:00 PM org.x.Y run", None},
        {"SEVERE: connection refused", Error},
    });
}

// Short codes fold into the same few levels: VRB and trce give Debug, FTL and crit give Fatal.
// "[INF] 3 errors found in input" stays Info because the bracketed code comes before the message.
TEST(LineLevel, SerilogAndTheDotNetConsoleLogger) {
    ExpectLevels({
        {"[12:00:00 ERR] msg", Error},
        {"[12:00:00 WRN] msg", Warning},
        {"[12:00:00 INF] msg", Info},
        {"[12:00:00 DBG] msg", Debug},
        {"[12:00:00 VRB] msg", Debug},
        {"[12:00:00 FTL] msg", Fatal},
        {"2024-05-01 12:00:00.123 +02:00 [ERR] Request failed", Error},
        {"2024-05-01 12:00:00.123 +02:00 [INF] 3 errors found in input", Info},
        {"fail: Microsoft.AspNetCore.Server[0]", Error},
        {"warn: Microsoft.AspNetCore.Server[0]", Warning},
        {"info: Microsoft.Hosting.Lifetime[14]", Info},
        {"dbug: App.Worker[0]", Debug},
        {"trce: App.Worker[0]", Debug},
        {"crit: App.Worker[0]", Fatal},
        // The console logger's message: the next, indented line.
        {"      Unhandled error while handling the request", None},
    });
}

// Single letters count only in their layout: directly before glog's digits (E1214), after logcat's
// two numbers, or before a slash (E/Tag). Between dashes the whole field must be the level: "-
// ERROR -" gives Error, but "- retrying after error -" gives None. "ValueError:" gives None too,
// as the word merely ends in Error.
TEST(LineLevel, PythonGlogAndLogcat) {
    ExpectLevels({
        {"ERROR:root:msg", Error},
        {"WARNING:urllib3.connectionpool:Retrying after error", Warning},
        {"CRITICAL:app:out of memory", Fatal},
        {"2024-05-01 12:00:00,123 - myapp.db - ERROR - msg", Error},
        {"2024-05-01 12:00:00,123 - myapp - INFO - errors=0", Info},
        {"2024-05-01 12:00:00,123 - myapp - retrying after error - x", None},
        {"[2024-05-01 12:00:00,123] ERROR in app: boom", Error},
        {"E1214 08:00:00.123456  1234 file.cc:12] msg", Error},
        {"W1214 08:00:00.123456  1234 file.cc:12] msg", Warning},
        {"I1214 08:00:00.123456  1234 file.cc:12] msg", Info},
        {"F1214 08:00:00.123456  1234 file.cc:12] msg", Fatal},
        {"05-01 12:00:00.123  1234  5678 E Tag: msg", Error},
        {"05-01 12:00:00.123  1234  5678 W Tag: msg", Warning},
        {"05-01 12:00:00.123  1234  5678 D Tag: msg", Debug},
        {"05-01 12:00:00.123  1234  5678 V Tag: msg", Debug},
        {"05-01 12:00:00.123  1234  5678 A Tag: msg", Fatal},
        {"E/Tag( 1234): msg", Error},
        {"I/ActivityManager(  567): Start proc", Info},
        {"05-01 12:00:00.123 W/Tag( 1234): msg", Warning},
        // The traceback's own lines have no level.
        {"Traceback (most recent call last):", None},
        {"ValueError: invalid literal", None},
    });
}

// Quoting matters here. In the lvl=info row the later "level=error" is part of a quoted msg, so
// Info stands. In the JSON row with escaped quotes, taking \" for the end of the string would
// expose a false level key and give Error instead of Info. Numeric levels are accepted too: 50
// gives Error and 30 gives Info.
TEST(LineLevel, KeyValueAndJson) {
    ExpectLevels({
        {"level=error msg=boom", Error},
        {"time=\"2024-05-01T12:00:00Z\" level=warning msg=\"disk low\"", Warning},
        {"ts=2024-05-01T12:00:00Z caller=main.go:12 lvl=info msg=\"level=error\"", Info},
        {"2024-05-01T12:00:00Z level=\"debug\" msg=x", Debug},
        {"ts=1 msg=\"level=error in text\" component=db", None},
        {"{\"level\":\"error\",\"msg\":\"boom\"}", Error},
        {"{\"time\":\"12:00\", \"Level\" : \"Warning\", \"msg\":\"x\"}", Warning},
        {"{\"severity\":\"CRITICAL\",\"message\":\"x\"}", Fatal},
        {"{\"@t\":\"2024-05-01T12:00:00Z\",\"@mt\":\"Failed {Id}\",\"@l\":\"Error\"}", Error},
        // Serilog's compact JSON leaves out the level for Information.
        {"{\"@t\":\"2024-05-01T12:00:00Z\",\"@mt\":\"Started {Id}\",\"Id\":1}", Info},
        {"{\"level\":50,\"time\":1714564800000,\"msg\":\"boom\"}", Error},
        {"{\"level\":30,\"msg\":\"ok\"}", Info},
        // A key inside a string is text, not a key.
        {"{\"msg\":\"\\\"level\\\":\\\"error\\\"\",\"level\":\"info\"}", Info},
        {"{\"msg\":\"x\"}", None},
    });
}

// A syslog number is facility * 8 + severity, so the remainder by 8 decides: 11 = 1 * 8 + 3 is an
// error, 134 = 16 * 8 + 6 is info. The largest valid number is 23 * 8 + 7 = 191, hence None for
// 192. In the tabbed rows the first column decides, so "An error was detected" leaves a Warning.
TEST(LineLevel, WebServersSyslogAndEventViewer) {
    ExpectLevels({
        {"2024/05/01 12:00:00 [error] 1234#0: *1 open() failed", Error},
        {"2024/05/01 12:00:00 [warn] 1234#0: conflicting server name", Warning},
        {"2024/05/01 12:00:00 [notice] 1234#0: signal process started", Info},
        {"2024/05/01 12:00:00 [emerg] 1234#0: bind() failed", Fatal},
        {"[Wed May 01 12:00:00.123 2024] [core:error] [pid 1] AH00037: x", Error},
        {"[Wed May 01 12:00:00.123 2024] [ssl:warn] [pid 1] AH01909: x", Warning},
        {"[Wed May 01 12:00:00.123 2024] [authz_core:trace3] [pid 1] x", Debug},
        {"[Wed May 01 12:00:00 2024] [error] [client 10.0.0.1] File does not exist", Error},
        {"<0>kernel panic", Fatal},
        {"<2>x", Fatal},
        {"<11>May  1 12:00:00 host app[1]: x", Error},
        {"<12>1 2024-05-01T12:00:00Z host app 1 - - x", Warning},
        {"<13>x", Info},
        {"<14>x", Info},
        {"<15>x", Debug},
        {"<134>x", Info},
        {"<192>x", None},
        {"Error\t5/1/2024 12:00:00 PM\tApplication Error\t1000\tNone\tFaulting app", Error},
        {"Warning\t5/1/2024 12:00:00 PM\tDisk\t51\tNone\tAn error was detected", Warning},
        {"Information\t5/1/2024 12:00:00 PM\tMsiInstaller\t1033\tNone\tx", Info},
        {"Critical\t5/1/2024 12:00:00 PM\tKernel-Power\t41\t(63)\tx", Fatal},
        {"Verbose\t5/1/2024 12:00:00 PM\tSource\t1\tNone\tx", Debug},
    });
}

// Place, case and punctuation decide together. After a date "Error connecting" is a level, while
// "error connecting" at the start of a line is not, and "Server error:" fails because another word
// comes first. The last row starts with a UTF-8 byte order mark, which must not hide the date and
// token. Its literal is split because a hex escape takes in all hex digits that follow, so
// "\xBF2024" would be read as one escape.
TEST(LineLevel, WordsOfTheMessageAreNoLevel) {
    ExpectLevels({
        {"2024-05-01 12:00:00 request handled, errors=0", None},
        {"Retrying after error in upstream", None},
        {"2024-05-01 12:00:00,123 INFO Retrying after error in upstream", Info},
        {"2024-05-01 12:00:00 Server error: timeout", None},
        {"2024-05-01 12:00:00 Server [error] x", None},
        {"error connecting to the database", None},
        {"Everything fine, no ERROR", None},
        {"2024-05-01 12:00:00 error: disk full", Error},
        {"2024-05-01 12:00:00 Error connecting", Error},
        {"\tat com.acme.Service.run(Service.java:42)", None},
        {"   at App.Program.Main() in C:\\src\\Program.cs:line 12", None},
        {"Caused by: java.lang.IllegalStateException: Error in state", None},
        {"FAIL tests/foo", None},
        {"eRRor: mixed case is no level", None},
        {"", None},
        {"\xEF\xBB\xBF"
         "2024-05-01 12:00:00,123 ERROR x",
         Error},
    });
}

// A token beyond the first kLevelBytes bytes is not looked at, so a caller
// may decide a long line from its start.
TEST(LineLevel, LooksOnlyAtTheStartOfALine) {
    // The x's alone fill kLevelBytes, so the level key starts past the limit whatever that
    // constant is.
    const std::string longJson =
        "{\"msg\":\"" + std::string(kLevelBytes, 'x') + "\",\"level\":\"error\"}";
    EXPECT_EQ(LineLevel(longJson), None);
    // A short line of this shape gives Info, because a missing @l means Information. Here the end
    // of the object lies past the limit, so the key can't be known to be missing.
    const std::string clef =
        "{\"@t\":\"2024-05-01T12:00:00Z\",\"@mt\":\"" + std::string(kLevelBytes, 'x') + "\"}";
    EXPECT_EQ(LineLevel(clef), None) << "its @l may come after the bytes looked at";
    // The cut line must give the same answer as the whole one; callers that pass only the first
    // kLevelBytes bytes depend on it.
    EXPECT_EQ(LineLevel(std::string_view(clef).substr(0, kLevelBytes)), None);
    // Leading blanks are not skipped without end. The 200 is written out, so unlike the strings
    // above it does not grow with kLevelBytes.
    const std::string spaces = std::string(200, ' ') + "ERROR x";
    EXPECT_EQ(LineLevel(spaces), None);
}

} // namespace
} // namespace vortelle
