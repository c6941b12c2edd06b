/*
 * Feeds log entries, each a template with a level, a line number and perhaps a time, into tables
 * that keep one row for each pair of template and level, and compares the rows with expected ones.
 * A table has a bound on its rows; what comes past it is counted in an extra row per level. Logs
 * are also cut into chunks with a table each, which are appended in log order with the number of
 * lines before them. The rows view text owned by the table, so the helpers copy them before
 * comparing. The last tests cover clearing a table and a summary that gathers chunks and hands out
 * sorted rows.
 */
#include "logcore/TemplateTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vortelle {
namespace {

struct TEntry {
    std::string Template;
    ELevel Level = ELevel::Error;
    std::optional<TLogTime> Time;
};

// A row with its template copied, to compare tables.
struct TRowCopy {
    std::string Template;
    ELevel Level;
    bool Other;
    std::uint64_t Count, FirstLine, LastLine;
    std::optional<TLogTime> FirstTime, LastTime;
    friend bool operator==(const TRowCopy&, const TRowCopy&) = default;
};

std::vector<TRowCopy> Copies(const TTemplateTable& Table) {
    std::vector<TRowCopy> rows;
    for (const TTemplateRow& row : Table.Rows()) {
        rows.push_back({std::string(row.Template), row.Level, row.Other, row.Count, row.FirstLine,
                        row.LastLine, row.FirstTime, row.LastTime});
    }
    return rows;
}

// Printed only when a comparison fails: one line a row, with "-" for a time that is missing.
std::string Describe(const std::vector<TRowCopy>& Rows) {
    std::string text;
    for (const TRowCopy& row : Rows) {
        text += std::string(LevelName(row.Level)) + (row.Other ? " other " : " ") + row.Template +
                " x" + std::to_string(row.Count) + " " + std::to_string(row.FirstLine) + "-" +
                std::to_string(row.LastLine) + " " +
                (row.FirstTime ? std::to_string(row.FirstTime->Micros) : "-") + "/" +
                (row.LastTime ? std::to_string(row.LastTime->Micros) : "-") + "\n";
    }
    return text;
}

// Entries on lines 1, 3, 5, ... (the lines between are continuation lines).
void Fill(TTemplateTable& Table, const std::vector<TEntry>& Entries, std::size_t From,
          std::size_t To, std::uint64_t FirstLine) {
    for (std::size_t i = From; i < To; ++i) {
        Table.Add(Entries[i].Template, Entries[i].Level, FirstLine + 2 * (i - From),
                  Entries[i].Time);
    }
}

TEST(TemplateTable, CountsEachTemplateAndLevelWithItsFirstAndLastEntry) {
    TTemplateTable table;
    table.Add("Order <n> failed", ELevel::Error, 3, TLogTime{100});
    table.Add("Disk <n>% full", ELevel::Warning, 5, std::nullopt);
    table.Add("Order <n> failed", ELevel::Error, 9, TLogTime{300});
    // The same template at another level is a row of its own.
    table.Add("Order <n> failed", ELevel::Warning, 12, TLogTime{400});
    // The last entry has no time, so the row's last time becomes empty instead of staying at 300:
    // it belongs to the last entry, not to the last time known.
    table.Add("Order <n> failed", ELevel::Error, 20, std::nullopt);
    const std::vector<TRowCopy> expected = {
        {"Order <n> failed", ELevel::Error, false, 3, 3, 20, TLogTime{100}, std::nullopt},
        {"Disk <n>% full", ELevel::Warning, false, 1, 5, 5, std::nullopt, std::nullopt},
        {"Order <n> failed", ELevel::Warning, false, 1, 12, 12, TLogTime{400}, TLogTime{400}},
    };
    EXPECT_EQ(Copies(table), expected) << Describe(Copies(table));
    EXPECT_EQ(table.Entries(), 5u);
    // Rows are counted, not distinct texts: the order template counts twice, once for each level.
    EXPECT_EQ(table.Templates(), 3u);
}

TEST(TemplateTable, TemplatesBeyondTheBoundGoToTheOtherMessagesRowOfTheirLevel) {
    TTemplateTable table(2);
    table.Add("a", ELevel::Error, 1, TLogTime{1});
    table.Add("b", ELevel::Warning, 2, TLogTime{2});
    table.Add("c", ELevel::Error, 3, TLogTime{3});
    // The table is full since "b", but a template that already has a row goes on counting there.
    table.Add("a", ELevel::Error, 4, TLogTime{4});
    table.Add("d", ELevel::Error, 5, TLogTime{5});
    table.Add("e", ELevel::Warning, 6, TLogTime{6});
    table.Add("c", ELevel::Error, 7, TLogTime{7});
    const std::vector<TRowCopy> expected = {
        {"a", ELevel::Error, false, 2, 1, 4, TLogTime{1}, TLogTime{4}},
        {"b", ELevel::Warning, false, 1, 2, 2, TLogTime{2}, TLogTime{2}},
        {"", ELevel::Error, true, 3, 3, 7, TLogTime{3}, TLogTime{7}},
        {"", ELevel::Warning, true, 1, 6, 6, TLogTime{6}, TLogTime{6}},
    };
    EXPECT_EQ(Copies(table), expected) << Describe(Copies(table));

    std::vector<TTemplateRow> rows = table.Rows();
    SortRows(rows);
    // By count, then first line; the other rows last.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Template, "a");
    EXPECT_EQ(rows[1].Template, "b");
    // This row counts 3 entries and "a" only 2, yet it sorts behind.
    EXPECT_TRUE(rows[2].Other);
    EXPECT_EQ(rows[2].Count, 3u);
    EXPECT_TRUE(rows[3].Other);
}

// A log's entries cut into chunks at every place, each chunk filled into a
// table of its own and appended in order: the same rows as one table of the
// whole, first and last lines and times included, with and without the
// bound reached.
TEST(TemplateTable, ChunksAppendedInOrderGiveTheTableOfTheWhole) {
    // The fixed seed gives the same entries on every run.
    std::mt19937 random(7);
    std::vector<TEntry> entries;
    for (int i = 0; i < 60; ++i) {
        TEntry entry;
        // Templates that drift along the log, so that a chunk holds a few.
        entry.Template = "message " + std::string(1, static_cast<char>('a' + i / 6 + random() % 2));
        entry.Level = random() % 3 == 0 ? ELevel::Warning : ELevel::Error;
        if (random() % 4 != 0) {
            entry.Time = TLogTime{static_cast<std::int64_t>(1000 * i)};
        }
        entries.push_back(entry);
    }
    // The letters run from a to k, so two levels give at most 22 pairs: 100 is never reached,
    // while the smaller bounds can be.
    for (const std::size_t bound : {std::size_t{100}, std::size_t{12}, std::size_t{4}}) {
        TTemplateTable whole(bound);
        int same = 0;
        Fill(whole, entries, 0, entries.size(), 1);
        // Both ends are included, so the first chunk or the two after it can be empty. The middle
        // one is empty too when second equals cut.
        for (std::size_t cut = 0; cut <= entries.size(); ++cut) {
            for (const std::size_t second : {cut, (cut + entries.size()) / 2}) {
                SCOPED_TRACE("bound " + std::to_string(bound) + ", cuts at " + std::to_string(cut) +
                             " and " + std::to_string(second));
                TTemplateTable first(bound);
                TTemplateTable middle(bound);
                TTemplateTable last(bound);
                Fill(first, entries, 0, cut, 1);
                Fill(middle, entries, cut, second, 1);
                Fill(last, entries, second, entries.size(), 1);
                first.Append(middle, 2 * cut);
                first.Append(last, 2 * second);
                // A chunk that reached the bound itself sends templates to
                // its other rows that one table would have kept: the entries
                // are all counted all the same.
                const auto distinct = [&](std::size_t From, std::size_t To) {
                    // The key is the table's own, template and level together. Sorting comes first
                    // because std::unique drops only neighbouring duplicates.
                    std::vector<std::pair<std::string, ELevel>> keys;
                    for (std::size_t i = From; i < To; ++i) {
                        keys.emplace_back(entries[i].Template, entries[i].Level);
                    }
                    std::sort(keys.begin(), keys.end());
                    return static_cast<std::size_t>(std::unique(keys.begin(), keys.end()) -
                                                    keys.begin());
                };
                if (distinct(0, cut) <= bound && distinct(cut, second) <= bound &&
                    distinct(second, entries.size()) <= bound) {
                    EXPECT_EQ(Copies(first), Copies(whole)) << Describe(Copies(first));
                    ++same;
                } else {
                    EXPECT_EQ(first.Entries(), entries.size());
                    // Some chunk had more pairs than the bound, so its table was full and the
                    // appended one is too; the other rows are not counted here.
                    EXPECT_EQ(first.Templates(), bound);
                }
            }
        }
        if (bound >= 12) {
            // Without this the test could pass with no cut ever comparing the rows.
            EXPECT_GT(same, 0) << "bound " << bound;
            EXPECT_LE(whole.Templates(), bound);
        }
    }
}

TEST(TemplateTable, ClearWipesTheTemplates) {
    TTemplateTable table;
    table.Add("secret order 4711", ELevel::Error, 1);
    // This view points at the table's bytes, not into the returned rows, so it can show what Clear
    // leaves there.
    const std::string_view kept = table.Rows().front().Template;
    ASSERT_EQ(kept, "secret order 4711");
    table.Clear();
    // The block stays allocated for the next use, its bytes zero.
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](char C) { return C == '\0'; }));
    EXPECT_TRUE(table.Rows().empty());
    table.Add("again", ELevel::Warning, 2);
    EXPECT_EQ(table.Rows().front().Template, "again");
}

TEST(TemplateTable, ASummaryAppendsChunksAndGivesSortedCopies) {
    TTemplateSummary summary;
    TTemplateTable chunk;
    chunk.Add("rare", ELevel::Error, 1);
    chunk.Add("often", ELevel::Error, 2);
    summary.Append(chunk, 0);
    // The chunk is emptied and used again, so the summary has to hold its own copy of the
    // templates.
    chunk.Clear();
    chunk.Add("often", ELevel::Error, 1);
    summary.Append(chunk, 10);
    EXPECT_EQ(summary.Changes(), 2u);
    TWiped<std::string> texts;
    const std::vector<TTemplateRow> rows = summary.Snapshot(texts);
    // The snapshot's rows must not lean on the chunk; their text is in texts, which has to outlive
    // them.
    chunk.Clear();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Template, "often");
    EXPECT_EQ(rows[0].Count, 2u);
    EXPECT_EQ(rows[0].FirstLine, 2u);
    EXPECT_EQ(rows[0].LastLine, 11u);
    EXPECT_EQ(rows[1].Template, "rare");
}

} // namespace
} // namespace vortelle
