/*
 * Checks how log lines are reduced to templates, in which varying values become markers such as
 * <n>, <ip> or <path>, so that repeats of one message compare equal. Two helpers give the tests
 * their input paths: one sends a whole log line through level detection and then templating, the
 * other masks a bare message with no head to skip. Both write into a fixed buffer of
 * kTemplateBytes and return a string of the reported length. The tables pin exact output, and the
 * later tests cover grouping and the size limit.
 */
#include "logcore/MessageTemplate.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace vortelle {
namespace {

// The level token found in the same line is passed along with it, and the expected templates start
// after the level and the fields that follow it. The result is copied out by length, since the
// buffer dies with the call.
std::string TemplateOf(std::string_view Line) {
    std::array<char, kTemplateBytes> out{};
    const std::size_t size = MessageTemplate(Line, FindLevelToken(Line), out);
    return std::string(out.data(), size);
}

// Both constructor arguments are evaluated before any character is copied, in whichever order, so
// the string sees the filled buffer: data() yields the same pointer before and after masking.
std::string Masked(std::string_view Message) {
    std::array<char, kTemplateBytes> out{};
    return std::string(out.data(), MaskMessage(Message, out));
}

struct TCase {
    const char* Line;
    const char* Template;
};

// Head lines as the common frameworks write them, each against the template
// of its message: the fields before the message left out, the varying parts
// masked.
TEST(MessageTemplate, RealShapedLinesAgainstTheirTemplates) {
    // What stands before the level drops out, what follows it may stay. The log4j logger
    // "c.a.OrderService" comes after ERROR and is kept, while the Python logger "shop.db" comes
    // before it and is gone. In the JSON and logfmt lines just the msg value remains.
    const TCase cases[] = {
        // log4j / logback
        {"2026-12-14 08:00:00,123 ERROR [main] c.a.OrderService - Order 4711 failed for WH-42 "
         "after 3 retries",
         "c.a.OrderService - Order <n> failed for WH-<n> after <n> retries"},
        {"2026-12-14 08:00:00,123 ERROR [main] c.a.Loader - Cannot read "
         "/etc/app/conf.d/x.yaml: denied",
         "c.a.Loader - Cannot read <path>: denied"},
        // NLog
        {"2026-12-14 08:00:00.1234|ERROR|Shop.Api.PaymentClient|Request 0x7f3a failed on srv-01",
         "Shop.Api.PaymentClient|Request <hex> failed on srv-<n>"},
        {"2026-12-14 08:00:00.1234|WARN|Shop.Cache|Cannot write C:\\ProgramData\\Shop\\c.db, "
         "skipped",
         "Shop.Cache|Cannot write <path>, skipped"},
        // Serilog
        {"[08:00:00 ERR] Payment 9f8c7a6b-1d2e-4f30-8a9b-0c1d2e3f4a5b declined by \"Visa\"",
         "Payment <id> declined by <\"...\">"},
        // The .NET console logger
        {"fail: Shop.Api.Startup[0]", "Shop.Api.Startup[<n>]"},
        // Python logging
        {"2026-12-14 08:00:00,123 - shop.db - ERROR - Connection to 10.0.0.12:5432 refused",
         "Connection to <ip> refused"},
        {"2026-12-14 08:00:00,123 - shop.db - WARNING - Retrying [2001:db8::1]:8080 in 5s",
         "Retrying <ip> in <n>s"},
        {"2026-12-14 08:00:00,123 - shop.db - WARNING - Peer fe80::1ff:fe23:4567:890a left",
         "Peer <ip> left"},
        // nginx
        {"2026/12/14 08:00:00 [error] 1234#0: *5 open() \"/var/www/x.html\" failed (2: No such "
         "file or directory)",
         "open() <\"...\"> failed (<n>: No such file or directory)"},
        // syslog
        {"<11>Dec 14 08:00:00 web01 sshd[2211]: Failed password for root from 192.168.1.20 port "
         "52311 ssh2",
         "Failed password for root from <ip> port <n> ssh<n>"},
        // glog
        {"E1214 08:00:00.123456  1234 server.cc:42] RPC to backend-7 timed out after 250ms",
         "RPC to backend-<n> timed out after <n>ms"},
        // logcat
        {"12-14 08:00:00.123  1234  5678 E ActivityManager: ANR in com.app (pid 4321)",
         "ActivityManager: ANR in com.app (pid <n>)"},
        // JSON lines and logfmt
        {"{\"ts\":\"2026-12-14T08:00:00Z\",\"level\":\"error\",\"msg\":\"user 17 not found\"}",
         "user <n> not found"},
        {"ts=2026-12-14T08:00:00Z level=error msg=\"cache miss for key user:17\" service=api",
         "cache miss for key user:<n>"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the trace names the input line that
    // caused it.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(TemplateOf(c.Line), c.Template);
    }
}

TEST(MessageTemplate, MasksValuesWhereverTheyStand) {
    // Near misses sit beside the matches: "3fa85f6457174562" mixes digits and letters and becomes
    // <hex>, "deadbeef" has no digit and stays. Four dotted groups make an <ip>, five make
    // separate numbers. An apostrophe inside "can't" opens no quote.
    const TCase cases[] = {
        {"job42 took 12.5 ms", "job<n> took <n>.<n> ms"},
        {"hash 3fa85f6457174562 and 0xDEADBEEF", "hash <hex> and <hex>"},
        // A number is a number however long: order 1234567 and 12345678 share.
        {"order 1234567 and 12345678", "order <n> and <n>"},
        // Eight letters that are all hex digits are a word.
        {"deadbeef is a word, cafe too", "deadbeef is a word, cafe too"},
        {"id {9F8C7A6B-1D2E-4F30-8A9B-0C1D2E3F4A5B}", "id {<id>}"},
        {"from 127.0.0.1, to [::1]:443 and ::ffff:10.0.0.1", "from <ip>, to <ip> and <ip>"},
        // Times of day and versions are numbers, not addresses.
        {"retry at 12:00:00 with 1.2.3.4.5", "retry at <n>:<n>:<n> with <n>.<n>.<n>.<n>.<n>"},
        {"user 'bob' can't log in", "user <'...'> can't log in"},
        {"key=\"a \\\" b\" left", "key=<\"...\"> left"},
        {"an \"unclosed quote", "an \"unclosed quote"},
        {"see ./run.sh, ~/x/y.log and \\\\srv\\share\\f.txt.", "see <path>, <path> and <path>."},
        {"I/O error and/or 1/2", "I/O error and/or <n>/<n>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(Masked(c.Line), c.Template);
    }
}

TEST(MessageTemplate, LinesDifferingInMaskedPartsShareATemplateAndInAWordDoNot) {
    // Baseline for the comparisons below: date, thread and order number may change, a single word
    // of the message may not.
    const std::string a = TemplateOf("2026-12-14 08:00:00,123 ERROR [main] Svc - Order 1 failed");
    EXPECT_EQ(a, TemplateOf("2026-12-15 23:59:59,999 ERROR [pool-1-thread-3] Svc - Order 77 "
                            "failed"));
    EXPECT_NE(a, TemplateOf("2026-12-14 08:00:00,123 ERROR [main] Svc - Order 1 cancelled"));
    EXPECT_NE(a, TemplateOf("2026-12-14 08:00:00,123 ERROR [main] Svc - Invoice 1 failed"));
}

TEST(MessageTemplate, ALongMessageIsCutAfterAWholePart) {
    std::string message;
    // Masking shrinks each 13-character unit to the 10 of "value <n> ", so twice the buffer size
    // still leaves about 1.5 times its capacity after masking, enough to force the cut.
    while (message.size() < 2 * kTemplateBytes) {
        message += "value 123456 ";
    }
    const std::string masked = Masked(message);
    EXPECT_LE(masked.size(), kTemplateBytes);
    // Must stop the test here: with a shorter result, size() - 3 would wrap around and substr
    // would throw.
    ASSERT_GE(masked.size(), 3u);
    EXPECT_EQ(masked.substr(masked.size() - 3), "...");
    // Cut before a part, never inside "<n>".
    const std::string body = masked.substr(0, masked.size() - 3);
    // These are the endings a cut between parts can leave; "val" or "<n" would fail.
    EXPECT_TRUE(body.ends_with("<n> ") || body.ends_with("value") || body.ends_with("<n>")) << body;
    // A message that fits is not cut.
    EXPECT_EQ(Masked(std::string(kTemplateBytes, 'a')), std::string(kTemplateBytes, 'a'));
}

} // namespace
} // namespace vortelle
