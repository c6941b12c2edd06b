// vortelle-cat --summary in the process: the template table of a log fed in
// pieces of every size, so that a cut falls on every byte (inside a CR LF,
// inside a head line, in the middle of a long line), on one thread and
// shared out in parts, against the table the log's lines give.

#include "cli/SummaryPass.h"
#include "cli/SummaryText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vortelle {
namespace {

std::string Log() {
    const std::string longMessage(2 * kMessageLineBytes, 'x');
    return "2024-05-01 12:00:00,001 INFO  [main] c.a.App - started\r\n"         // 1
           "2024-05-01 12:00:00,002 ERROR [main] c.a.Svc - Order 17 failed\r\n" // 2
           "java.lang.IllegalStateException: bad 99\r\n"                        // 3
           "\tat com.acme.Svc.run(Svc.java:42)\r\n"                             // 4
           "2024-05-01 12:00:00,003 no level of its own, errors=0\n"            // 5
           "2024-05-01 12:00:00,004 WARN  [pool-1] c.a.Svc - " +
           longMessage + "\n" +                                                   // 6
           "2024-05-01 12:00:00,005 ERROR [main] c.a.Svc - Order 4711 failed\r" + // 7
           "\tcontinued after a lone CR\r" +                                      // 8
           "2024-05-01 12:00:01,500 WARN  [main] c.a.Svc - Disk 91% full\n" +     // 9
           "2024-05-01 12:00:02,006 ERROR [main] c.a.Svc - Order 5 failed\n" +    // 10
           "2024-05-01 12:00:03,007 ERROR [main] c.a.Svc - Order 5 cancelled";    // 11
}

std::string Table(const TSummaryPass& Pass) {
    std::vector<TTemplateRow> rows = Pass.Table().Rows();
    SortRows(rows);
    std::string text;
    for (const TTemplateRow& row : rows) {
        AppendSummaryRow(text, row, Pass.UnsaidDate());
    }
    return text;
}

std::string Summed(const std::string& Log, ELevel Least, std::size_t Piece, std::size_t LearnBytes,
                   unsigned Threads = 1, std::size_t ShareBytes = 1,
                   std::size_t BlockBytes = TLineCursor::kDefaultBlockBytes) {
    TSummaryPass pass(Least, LearnBytes, Threads, ShareBytes, TTemplateTable::kDefaultMaxTemplates,
                      BlockBytes);
    for (std::size_t i = 0; i < Log.size(); i += Piece) {
        const std::size_t size = std::min(Piece, Log.size() - i);
        pass.Feed({reinterpret_cast<const std::uint8_t*>(Log.data() + i), size});
    }
    pass.Finish();
    EXPECT_EQ(pass.Lines(), 11u);
    return Table(pass);
}

TEST(SummaryPass, CountsTheHeadsByTemplateWithTheirLinesAndTimes) {
    const std::string expected =
        "error\t3\t2\t10\t2024-05-01T12:00:00.002\t2024-05-01T12:00:02.006\tc.a.Svc - Order <n> "
        "failed\n"
        // A word longer than a template is cut whole.
        "warning\t1\t6\t6\t2024-05-01T12:00:00.004\t2024-05-01T12:00:00.004\tc.a.Svc - ...\n"
        "warning\t1\t9\t9\t2024-05-01T12:00:01.500\t2024-05-01T12:00:01.500\tc.a.Svc - Disk "
        "<n>% full\n"
        "error\t1\t11\t11\t2024-05-01T12:00:03.007\t2024-05-01T12:00:03.007\tc.a.Svc - Order <n> "
        "cancelled\n";
    EXPECT_EQ(Summed(Log(), ELevel::Warning, Log().size(), 1 << 16), expected);
}

TEST(SummaryPass, PiecesOfEverySizeOnOneThreadAndInPartsGiveTheSameTable) {
    const std::string log = Log();
    const std::string whole = Summed(log, ELevel::Debug, log.size(), 1 << 16);
    ASSERT_NE(whole.find("info\t1\t1\t1"), std::string::npos) << whole;
    for (std::size_t piece = 1; piece <= log.size(); ++piece) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        EXPECT_EQ(Summed(log, ELevel::Debug, piece, 1 << 16), whole);
        // Heads learnt from the first line alone, every piece shared out.
        EXPECT_EQ(Summed(log, ELevel::Debug, piece, 40, 3, 1, 64), whole);
    }
}

// A log of many templates: with a bound the table reaches, and parts whose
// tables fill up and are walked on in order, the table is the one a single
// walk of the whole gives.
TEST(SummaryPass, PartsThatFillTheirTablesAndAFullTableGiveTheTableOfOneWalk) {
    std::string log;
    for (int i = 0; i < 300; ++i) {
        // Words of letters: each index its own template, some met again.
        const int word = i % 7 == 0 ? i / 7 : i;
        std::string name;
        for (int k = word; k > 0 || name.empty(); k /= 26) {
            name += static_cast<char>('a' + k % 26);
        }
        log += "2024-05-01 12:00:" + std::to_string(10 + i % 50) + ",000 " +
               (i % 3 == 0 ? "WARN " : "ERROR") + " [main] c.a.Svc - failed " + name +
               (i % 5 == 0 ? "\r\n\tat x.y(Z.java:1)\r\n" : "\n");
    }
    for (const std::size_t bound : {std::size_t{10000}, std::size_t{25}}) {
        TSummaryPass one(ELevel::Warning, 1 << 16, 1, 1, bound);
        one.Feed({reinterpret_cast<const std::uint8_t*>(log.data()), log.size()});
        one.Finish();
        const std::string expected = Table(one);
        for (const std::size_t piece : {std::size_t{97}, std::size_t{1000}, log.size()}) {
            SCOPED_TRACE("bound " + std::to_string(bound) + ", pieces of " + std::to_string(piece));
            TSummaryPass pass(ELevel::Warning, 200, 3, 1, bound, 64, 3);
            for (std::size_t i = 0; i < log.size(); i += piece) {
                pass.Feed({reinterpret_cast<const std::uint8_t*>(log.data()) + i,
                           std::min(piece, log.size() - i)});
            }
            pass.Finish();
            EXPECT_EQ(Table(pass), expected);
            EXPECT_EQ(pass.Lines(), one.Lines());
        }
    }
}

// The .NET console logger writes a head's message on the indented line
// after it: the template is the category and that line, wherever the
// pieces and parts cut the log; a head with no such line is its category.
TEST(SummaryPass, AConsoleLoggersMessageIsTheLineAfterItsHead) {
    const std::string log = "info: Microsoft.Hosting.Lifetime[14]\n"
                            "      Now listening on: http://localhost:5000\n"
                            "fail: Shop.Api.Payments[17]\n"
                            "      Payment 4711 declined by \"Visa\"\n"
                            "System.InvalidOperationException: boom\n"
                            "   at Shop.Api.Pay() in /src/Pay.cs:line 12\n"
                            "fail: Shop.Api.Payments[17]\r\n"
                            "      Payment 99 declined by \"Amex\"\r\n"
                            "warn: Shop.Api.Disk[3]\n"
                            "warn: Shop.Api.Disk[3]\n"
                            "      Disk 91% full\n"
                            "fail: Shop.Api.Payments[17]";
    const std::string expected =
        "error\t2\t3\t7\t-\t-\tShop.Api.Payments[<n>] Payment <n> declined by <\"...\">\n"
        "warning\t1\t9\t9\t-\t-\tShop.Api.Disk[<n>]\n"
        "warning\t1\t10\t10\t-\t-\tShop.Api.Disk[<n>] Disk <n>% full\n"
        "error\t1\t12\t12\t-\t-\tShop.Api.Payments[<n>]\n";
    for (std::size_t piece = 1; piece <= log.size(); ++piece) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        for (const std::size_t partTemplates : {std::size_t{512}, std::size_t{1}}) {
            for (const unsigned threads : {1u, 3u}) {
                TSummaryPass pass(ELevel::Warning, 40, threads, 1,
                                  TTemplateTable::kDefaultMaxTemplates, 64, partTemplates);
                for (std::size_t i = 0; i < log.size(); i += piece) {
                    pass.Feed({reinterpret_cast<const std::uint8_t*>(log.data()) + i,
                               std::min(piece, log.size() - i)});
                }
                pass.Finish();
                EXPECT_EQ(Table(pass), expected);
                EXPECT_EQ(pass.Lines(), 12u);
            }
        }
    }
}

TEST(SummaryPass, ALogWithoutLevelsHasNoRows) {
    const std::string log = "plain text\nof no log at all\n";
    TSummaryPass pass(ELevel::Debug, 8, 2, 1);
    pass.Feed({reinterpret_cast<const std::uint8_t*>(log.data()), log.size()});
    pass.Finish();
    EXPECT_EQ(pass.Lines(), 2u);
    EXPECT_TRUE(pass.Table().Rows().empty());
}

TEST(SummaryText, TimesInIso8601AndTemplatesEscaped) {
    struct TCase {
        std::int64_t Micros;
        bool TimeOfDay;
        const char* Text;
    };
    const TCase cases[] = {
        {0, false, "1970-01-01T00:00:00"},
        // 2026-12-14 08:00:00.123 (20,801 days after 1970-01-01)
        {(20801 * 86400LL + 8 * 3600) * 1000000 + 123000, false, "2026-12-14T08:00:00.123"},
        {(20801 * 86400LL + 8 * 3600) * 1000000 + 123456, false, "2026-12-14T08:00:00.123456"},
        // 2000-02-29, a leap day of a year divisible by 400 (11,016 days)
        {11016 * 86400LL * 1000000, false, "2000-02-29T00:00:00"},
        // 1969-12-31 23:59:59
        {-1000000, false, "1969-12-31T23:59:59"},
        {(13 * 3600 + 5) * 1000000LL + 7000, true, "13:00:05.007"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string text;
        AppendLogTime(text, TLogTime{c.Micros}, c.TimeOfDay);
        EXPECT_EQ(text, c.Text);
    }

    TTemplateRow row;
    row.Template = "tab\there, bell\a, esc\033, back\\slash";
    row.Level = ELevel::Error;
    row.Count = 2;
    row.FirstLine = 1;
    row.LastLine = 9;
    std::string line;
    AppendSummaryRow(line, row, false);
#ifdef _WIN32
    EXPECT_EQ(line, "error\t2\t1\t9\t-\t-\ttab\\there, bell\\a, esc\\033, back\\slash\n");
#else
    EXPECT_EQ(line, "error\t2\t1\t9\t-\t-\ttab\\there, bell\\a, esc\\033, back\\\\slash\n");
#endif
    TTemplateRow other;
    other.Other = true;
    other.Level = ELevel::Warning;
    other.Count = 5;
    other.FirstLine = 3;
    other.LastLine = 4;
    other.FirstTime = TLogTime{0};
    line.clear();
    AppendSummaryRow(line, other, false);
    EXPECT_EQ(line, "warning\t5\t3\t4\t1970-01-01T00:00:00\t-\tother messages\n");
}

} // namespace
} // namespace vortelle
