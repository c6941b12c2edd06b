// The rows of whole entries and context, fed line by line: the groups at the
// log's start and end, groups that overlap or touch, entries kept whole and
// once, NOT over an entry, the marks' test per entry, and a sink that fills.

#include "logcore/FilterGroups.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vortelle {
namespace {

// Lines as letters: 'E' holds term 0 and starts an entry, 'T' holds term 1
// and starts one, 'h' starts one and holds no term, 'c' continues an entry
// and holds none, 'e' continues one and holds term 0, 't' term 1. Line n
// starts at byte 10 n. The rows as "n:" (kept alone), "n+" (a further line
// of a kept entry), "n-" (context) and "--", joined by spaces.
struct TFed {
    std::string Rows;
    // The numbers of the rows whose lines start an entry.
    std::vector<std::uint64_t> Heads;
    std::uint64_t Kept = 0;
    std::uint64_t Lines = 0;
};

TFed Feed(const std::string& Lines, TFilterOptions Options, bool NotTerm1,
          TFilterGroups::TLineTest Also = {}, std::size_t Room = 1000) {
    std::string rows;
    std::vector<std::uint64_t> heads;
    std::size_t taken = 0;
    // Term 0, and with NotTerm1 "term 0 AND NOT term 1".
    const auto keeps = [NotTerm1](std::uint64_t Matched) {
        return (Matched & 1) != 0 && (!NotTerm1 || (Matched & 2) == 0);
    };
    TFilterGroups groups(Options, keeps, std::move(Also), [&](const TFilterLine& Row) {
        if (taken == Room) {
            return false;
        }
        ++taken;
        EXPECT_EQ(Row.Start, 10 * Row.Number);
        if (Row.Head) {
            heads.push_back(Row.Number);
        }
        if (!rows.empty()) {
            rows += ' ';
        }
        switch (Row.Kind) {
        case EFilterRow::Match:
            rows += std::to_string(Row.Number) + ":";
            break;
        case EFilterRow::Entry:
            rows += std::to_string(Row.Number) + "+";
            break;
        case EFilterRow::Context:
            rows += std::to_string(Row.Number) + "-";
            break;
        case EFilterRow::Separator:
            rows += "--";
            break;
        }
        return true;
    });
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        const char line = Lines[i];
        const std::uint64_t matched = line == 'E' || line == 'e'   ? 1
                                      : line == 'T' || line == 't' ? 2
                                                                   : 0;
        const bool head = line == 'E' || line == 'T' || line == 'h';
        groups.Add(10 * (i + 1), i + 1, matched, head);
    }
    groups.Finish();
    return {rows, heads, groups.Kept(), groups.Lines()};
}

TEST(FilterGroupsTest, ContextAndEntriesAsGrepShowsThem) {
    struct TCase {
        const char* Name;
        const char* Lines;
        TFilterOptions Options;
        bool NotTerm1;
        const char* Rows;
        std::uint64_t Kept;
    };
    const TCase cases[] = {
        {"lines alone", "hEhhE", {}, false, "2: 5:", 2},
        {"context cut at the log's start and end", "EhhhE", {false, 2}, false, "1: 2- 3- 4- 5:", 2},
        {"groups apart get a separator", "hEhhhhEh", {false, 1}, false, "1- 2: 3- -- 6- 7: 8-", 2},
        {"groups that touch join", "hEhhEh", {false, 1}, false, "1- 2: 3- 4- 5: 6-", 2},
        {"groups that overlap join", "EhE", {false, 3}, false, "1: 2- 3:", 2},
        {"no separator without context", "EhhE", {true, 0}, false, "1: 4:", 2},
        {"a match in the trace shows its entry once",
         "hhccehcc",
         {true, 0},
         false,
         "2+ 3+ 4+ 5:",
         1},
        {"two matches in one entry", "Eceh", {true, 1}, false, "1: 2+ 3: 4-", 1},
        {"context around an entry", "hhhEcchhh", {true, 2}, false, "2- 3- 4: 5+ 6+ 7- 8-", 1},
        {"NOT over the entry's trace", "EcthEch", {true, 1}, true, "4- 5: 6+ 7-", 1},
        {"NOT per line", "EcthEch", {false, 0}, true, "1: 5:", 2},
        {"continuation lines before the first head", "cchE", {true, 1}, false, "3- 4:", 1},
        {"context inside an entry not kept",
         "EhcccccccE",
         {true, 2},
         false,
         "1: 2- 3- -- 8- 9- 10:",
         2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFed fed = Feed(c.Lines, c.Options, c.NotTerm1);
        EXPECT_EQ(fed.Rows, c.Rows);
        EXPECT_EQ(fed.Kept, c.Kept);
    }
}

// With whole entries a row tells whether its line starts an entry (F8 goes
// from head to head), the context's rows too; without them no row does.
TEST(FilterGroupsTest, RowsOfWholeEntriesTellTheirHeads) {
    EXPECT_EQ(Feed("hEcchcEc", {true, 1}, false).Heads, (std::vector<std::uint64_t>{1, 2, 5, 7}));
    EXPECT_EQ(Feed("cEc", {true, 0}, false).Heads, (std::vector<std::uint64_t>{2}));
    EXPECT_TRUE(Feed("hEcchcEc", {false, 1}, false).Heads.empty());
}

// The marked lines only: an entry is kept when one of its lines is marked.
TEST(FilterGroupsTest, TheMarksTestTakesAnEntryWithAMarkedLine) {
    const auto marked = [](const TFilterLine& Line) { return Line.Number == 3; };
    EXPECT_EQ(Feed("EccEc", {true, 0}, false, marked).Rows, "1: 2+ 3+");
    EXPECT_EQ(Feed("EcEEc", {false, 1}, false, marked).Rows, "2- 3: 4-");
}

// A sink that refuses a row stops the rows there: nothing after it, not even
// once the log ends.
TEST(FilterGroupsTest, AFullSinkStopsTheRows) {
    const TFed fed = Feed("EhhhhEhhhhE", {false, 1}, false, {}, 4);
    EXPECT_EQ(fed.Rows, "1: 2- -- 5-");
    EXPECT_EQ(fed.Lines, 3U);
}

TEST(FilterGroupsTest, MoreContextThanAFilterShowsIsRefused) {
    EXPECT_THROW(Feed("E", {false, TFilterOptions::kMaxContextLines + 1}, false),
                 std::invalid_argument);
    EXPECT_EQ(Feed("hE", {false, TFilterOptions::kMaxContextLines}, false).Rows, "1- 2:");
}

} // namespace
} // namespace vortelle
