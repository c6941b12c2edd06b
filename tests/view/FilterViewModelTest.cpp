#include "view/FilterViewModel.h"

#include "crypto/CryptBase.h"
#include "sysutil/Settings.h"
#include "tests/logcore/LogFixture.h"
#include "tests/view/FixedShaper.h"
#include "view/ViewTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace vortelle {
namespace {

using test::TFixedShaper;
using test::TLogFolder;
using namespace std::chrono_literals;

class TRecordingHost final : public TFilterViewHost {
public:
    void Redraw(bool /*Now*/) override {}
    void BarChanged() override { ++BarChanges; }
    void PutOnClipboard(std::u16string_view Text) override { Clipboard = Text; }
    void Post(std::function<void()> Step) override { Posted.push_back(std::move(Step)); }
    void SetPolling(bool On) override { Polling = On; }
    void FindEnded(bool Found, const std::u16string& Needle) override {
        Finds.push_back({Found, Needle});
    }
    void ChooseLine(std::uint64_t Number) override { Chosen.push_back(Number); }
    void AskToLeave() override { ++LeaveAsked; }
    void LogChanged() override { ++Changed; }

    void RunPosted() {
        while (!Posted.empty()) {
            auto step = std::move(Posted.front());
            Posted.pop_front();
            step();
        }
    }

    struct TFind {
        bool Found = false;
        std::u16string Needle;
    };
    int BarChanges = 0;
    std::u16string Clipboard;
    std::deque<std::function<void()>> Posted;
    bool Polling = false;
    std::vector<TFind> Finds;
    std::vector<std::uint64_t> Chosen;
    int LeaveAsked = 0;
    int Changed = 0;
};

std::u16string Decimal(int Value) {
    const std::string digits = std::to_string(Value);
    return {digits.begin(), digits.end()};
}

std::shared_ptr<const TTextMatcher> Needle(const std::u16string& Text) {
    return MakeNeedleMatcher(Text, false, false);
}

// Lines "line 1" to "line 60"; the filter "5" keeps 5, 15, 25, 35, 45, 50 to
// 59: rows 0 to 15.
class FilterViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ByteString plain;
        for (int i = 1; i <= 60; ++i) {
            plain += "line " + std::to_string(i) + (i < 60 ? "\n" : "");
        }
        fPath = fLogs.WriteLog(plain);
        // Rows 1 high from y 15 (below the badge's first line), five of
        // them above a bottom margin of 1, in a pane 12 wide.
        fModel.SetViewport(12, kFirstRowY + 5 + 1, 1, 1);
        fModel.Start(test::OpenLog(fPath, 1252), Needle(u"5"), false, u"5");
        ASSERT_TRUE(PollUntil([&] { return !fModel.Filtering(); }));
    }
    template <class F> bool PollUntil(F&& Done) {
        for (int i = 0; i < 2000 && !Done(); ++i) {
            std::this_thread::sleep_for(1ms);
            fModel.Poll();
            fHost.RunPosted();
        }
        return Done();
    }
    std::u16string Selected() const { return *fModel.SelectedText(); }
    bool Key(EViewKey Key, bool Shift = false) { return fModel.Key(Key, Shift, false); }
    // The middle of row Row on screen.
    static double RowY(int Row) { return kFirstRowY + Row + 0.5; }

    // The shaper's rows are 1 high: the badge's line, its padding and gaps.
    static constexpr double kFirstRowY = 1 + 2 * kBadgePadY + 2 * kBadgeGap;

    TLogFolder fLogs;
    std::filesystem::path fPath;
    TRecordingHost fHost;
    // Every look at the clock is 10 ms later: a find's slice is two rows.
    std::chrono::steady_clock::time_point fNow;
    TFixedShaper fShaper;
    TFilterViewModel fModel{fHost, fShaper, [this] { return fNow += 10ms; }};
};

TEST_F(FilterViewModelTest, RowsAreNumberedSelectedWholeAndCopiedWithTheirNumbers) {
    EXPECT_EQ(fModel.Count(), 15U);
    EXPECT_EQ(fModel.BadgeText(), u"Filter: 5 \u2014 15 lines (Esc shows all)");
    EXPECT_EQ(fModel.VisibleRows(),
              (std::vector<std::u16string>{u"5: line 5", u"15: line 15", u"25: line 25",
                                           u"35: line 35", u"45: line 45"}));
    EXPECT_TRUE(Key(EViewKey::Down, true));
    EXPECT_TRUE(Key(EViewKey::Copy));
    EXPECT_EQ(fHost.Clipboard, u"5: line 5\n15: line 15");

    // PgDn moves a page less one row; End goes to the last row, scrolling.
    Key(EViewKey::PageDown);
    EXPECT_EQ(fModel.CurrentRow(), 5U);
    Key(EViewKey::End);
    EXPECT_EQ(fModel.CurrentRow(), 14U);
    EXPECT_EQ(fModel.TopRow(), 10U);
    // A click at the third row on screen, Shift+click two rows on.
    fModel.Press(0, RowY(2), false);
    EXPECT_EQ(fModel.CurrentRow(), 12U);
    fModel.Press(0, RowY(4), true);
    EXPECT_EQ(Selected(), u"57: line 57\n58: line 58\n59: line 59");
    EXPECT_TRUE(Key(EViewKey::Enter));
    EXPECT_EQ(fHost.Chosen, (std::vector<std::uint64_t>{59}));
    fModel.DoubleClick(0, RowY(0));
    EXPECT_EQ(fHost.Chosen.back(), 55U);

    fModel.SetCopyLimit(10);
    fModel.SelectAll();
    EXPECT_THROW(fModel.Copy(), Exception);
}

TEST_F(FilterViewModelTest, FindWalksTheRowsInSlicesWrapsAndNumbersItsMatch) {
    // From row 0, "line 5" is in rows 0 and 5 to 14 ("line 50" ...).
    fModel.Find(Needle(u"line 5"), u"line 5", false);
    ASSERT_TRUE(PollUntil([&] { return fHost.Finds.size() == 1; }));
    EXPECT_TRUE(fHost.Finds[0].Found);
    EXPECT_EQ(fModel.CurrentRow(), 5U);
    ASSERT_TRUE(PollUntil([&] { return !fModel.Counting(); }));
    EXPECT_EQ(fModel.FindBadge(), u"Match 2 of 11");
    EXPECT_EQ(fModel.BadgeText(), u"Filter: 5 \u2014 15 lines (Esc shows all). Match 2 of 11");

    // Backward from row 5 to row 0, then past the start to the last row.
    fModel.Find(Needle(u"line 5"), u"line 5", true);
    ASSERT_TRUE(PollUntil([&] { return fHost.Finds.size() == 2; }));
    EXPECT_EQ(fModel.CurrentRow(), 0U);
    fModel.Find(Needle(u"line 5"), u"line 5", true);
    ASSERT_TRUE(PollUntil([&] { return fHost.Finds.size() == 3 && !fModel.Counting(); }));
    EXPECT_EQ(fModel.CurrentRow(), 14U);
    EXPECT_EQ(fModel.FindBadge(), u"Passed the start; continued from the end. Match 11 of 11");

    // A find the rows do not hold: every row is looked at, two a slice,
    // with its progress in the badge.
    fModel.Find(Needle(u"line 6"), u"line 6", false);
    EXPECT_TRUE(fModel.Finding());
    EXPECT_NE(fModel.BadgeText().find(u"\nFinding 13% (Esc cancels)"), std::u16string::npos);
    ASSERT_TRUE(PollUntil([&] { return fHost.Finds.size() == 4; }));
    EXPECT_FALSE(fHost.Finds[3].Found);
    EXPECT_EQ(fModel.CurrentRow(), 14U);

    // Esc stops a find; with none running it asks to leave the filter.
    fModel.Find(Needle(u"line 6"), u"line 6", false);
    EXPECT_TRUE(Key(EViewKey::Escape));
    EXPECT_FALSE(fModel.Finding());
    EXPECT_EQ(fHost.LeaveAsked, 0);
    EXPECT_TRUE(Key(EViewKey::Escape));
    EXPECT_EQ(fHost.LeaveAsked, 1);
}

TEST_F(FilterViewModelTest, PaintedRowsAreOneLaidRowEachSelectedWholeAndFramedWhenFocused) {
    Key(EViewKey::Down, true);
    const std::vector<TPaintRow> rows = fModel.PaintRows(true);
    // Five rows and the one the bottom margin cuts.
    ASSERT_EQ(rows.size(), 6U);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const TPaintRow& row = rows[i];
        // "15: line 15" is wider than the text area and still one row.
        EXPECT_EQ(row.Row.Laid->Rows(), 1);
        EXPECT_EQ(row.Row.Row, 0);
        EXPECT_EQ(row.Row.Top, kFirstRowY + static_cast<double>(i));
        EXPECT_EQ(row.Left, 1);
        EXPECT_FALSE(row.Caret);
        EXPECT_EQ(row.WholeRow, i < 2);
        EXPECT_EQ(row.SelectedFrom, 0);
        EXPECT_EQ(row.SelectedTo, i < 2 ? row.Row.Laid->Length() : 0);
        EXPECT_EQ(row.Current, i == 1);
    }
    EXPECT_EQ(rows[1].Row.Laid->Text(), u"15: line 15");
    for (const TPaintRow& row : fModel.PaintRows(false)) {
        EXPECT_FALSE(row.Current) << "framed only while the pane has the focus";
    }
    EXPECT_EQ(fModel.Badges(), (std::vector<std::u16string>{fModel.BadgeText()}));
    fModel.Stop();
    EXPECT_TRUE(fModel.PaintRows(true).empty());
    EXPECT_TRUE(fModel.Badges().empty());
}

// The rules colour a row's line, never the line number before it.
TEST_F(FilterViewModelTest, PaintedRowsCarryTheRulesColoursOfTheirLineAfterItsNumber) {
    constexpr TRgb kRed{0xC6, 0x28, 0x28};
    constexpr TRgb kBlue{0x15, 0x65, 0xC0};
    std::vector<TRefusedRule> refused;
    fModel.SetHighlightRules(std::make_shared<const THighlightRules>(
        std::vector<THighlightRuleLine>{{"Five", "red: 5"}, {"Line", "blue line: line 25"}},
        [](const TFindWhat& What) { return Needle(What.Needle); }, refused));
    ASSERT_TRUE(refused.empty());
    std::vector<std::vector<TColourRun>> colours;
    for (const TPaintRow& row : fModel.PaintRows(false)) {
        colours.push_back(row.Colours);
    }
    // "5: line 5", "15: line 15", "25: line 25", "35: line 35", "45: line 45" ...
    ASSERT_GE(colours.size(), 4U);
    EXPECT_EQ(colours[0], (std::vector<TColourRun>{{8, 9, kRed}}));
    EXPECT_EQ(colours[1], (std::vector<TColourRun>{{10, 11, kRed}}));
    EXPECT_EQ(colours[2], (std::vector<TColourRun>{{4, 11, kBlue}}));
    EXPECT_EQ(colours[3], (std::vector<TColourRun>{{10, 11, kRed}}));
}

TEST_F(FilterViewModelTest, RowsScrollAcrossUpToTheWidestRowPainted) {
    // A pane 6 wide: a text area of 4 between margins of 1.
    fModel.SetViewport(6, kFirstRowY + 5 + 1, 1, 1);
    EXPECT_EQ(fModel.AcrossMaximum(), 0) << "nothing painted yet";
    EXPECT_TRUE(Key(EViewKey::Right));
    EXPECT_EQ(fModel.AcrossValue(), 0);

    // The widest row painted, "15: line 15", is 11 wide: 11 + 2 - 6 to
    // scroll. The bar is told after the paint, not inside it.
    fHost.RunPosted();
    const int barChanges = fHost.BarChanges;
    fModel.PaintRows(true);
    EXPECT_EQ(fHost.BarChanges, barChanges);
    fHost.RunPosted();
    EXPECT_EQ(fHost.BarChanges, barChanges + 1);
    EXPECT_EQ(fModel.AcrossMaximum(), 7);
    EXPECT_EQ(fModel.AcrossPageStep(), 6);
    EXPECT_EQ(fModel.AcrossStep(), 2);
    fModel.PaintRows(true);
    EXPECT_TRUE(fHost.Posted.empty()) << "no wider row: nothing to tell";

    const struct {
        const char* Name;
        std::function<void()> Act;
        int Across;
    } steps[] = {
        {"Right", [&] { EXPECT_TRUE(Key(EViewKey::Right)); }, 2},
        {"Right again", [&] { Key(EViewKey::Right); }, 4},
        {"Left", [&] { EXPECT_TRUE(Key(EViewKey::Left)); }, 2},
        {"a page right, clamped", [&] { fModel.AcrossAction(EBarAction::PageDown); }, 7},
        {"a step right at the end", [&] { fModel.AcrossAction(EBarAction::RowDown); }, 7},
        {"to the start", [&] { fModel.AcrossAction(EBarAction::ToStart); }, 0},
        {"a step left at the start", [&] { fModel.AcrossAction(EBarAction::RowUp); }, 0},
        {"to the end", [&] { fModel.AcrossAction(EBarAction::ToEnd); }, 7},
        {"a page left", [&] { fModel.AcrossAction(EBarAction::PageUp); }, 1},
        {"moved past the end", [&] { fModel.AcrossMoved(100); }, 7},
        {"moved before the start", [&] { fModel.AcrossMoved(-5); }, 0},
        {"moved", [&] { fModel.AcrossMoved(3); }, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        EXPECT_EQ(fModel.AcrossValue(), step.Across);
        EXPECT_EQ(fModel.PaintRows(true).front().Left, 1 - step.Across);
    }
    // A new filter starts at the left, with nothing painted.
    fModel.Stop();
    fModel.Start(test::OpenLog(fPath, 1252), Needle(u"5"), false, u"5");
    EXPECT_EQ(fModel.AcrossValue(), 0);
    EXPECT_EQ(fModel.AcrossMaximum(), 0);
}

TEST_F(FilterViewModelTest, WheelAndBarActionsScrollTheRows) {
    // Every line: 60 rows, five on screen, the top at most 55.
    fModel.Stop();
    fModel.Start(test::OpenLog(fPath, 1252), Needle(u"line"), false, u"line");
    ASSERT_TRUE(PollUntil([&] { return !fModel.Filtering() && fModel.ShownCount() == 60; }));
    const struct {
        const char* Name;
        std::function<void()> Act;
        std::uint64_t Top;
    } steps[] = {
        {"a notch down, 3 rows a notch", [&] { fModel.Wheel(-120, 3); }, 3},
        {"half a notch up", [&] { fModel.Wheel(60, 3); }, 3},
        {"the other half", [&] { fModel.Wheel(60, 3); }, 0},
        {"a notch of pages: a page less one row", [&] { fModel.Wheel(-120, -1); }, 4},
        {"at most 20 rows a notch", [&] { fModel.Wheel(-120, 50); }, 24},
        {"two notches up", [&] { fModel.Wheel(-240 + 480, 2); }, 20},
        {"bar: to the start", [&] { fModel.BarAction(EBarAction::ToStart); }, 0},
        {"bar: a row down", [&] { fModel.BarAction(EBarAction::RowDown); }, 1},
        {"bar: a page down", [&] { fModel.BarAction(EBarAction::PageDown); }, 5},
        {"bar: a page up", [&] { fModel.BarAction(EBarAction::PageUp); }, 1},
        {"bar: a row up", [&] { fModel.BarAction(EBarAction::RowUp); }, 0},
        {"bar: a row up at the start", [&] { fModel.BarAction(EBarAction::RowUp); }, 0},
        {"bar: to the end", [&] { fModel.BarAction(EBarAction::ToEnd); }, 55},
        {"bar: a page down at the end", [&] { fModel.BarAction(EBarAction::PageDown); }, 55},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        EXPECT_EQ(fModel.TopRow(), step.Top);
    }
}

TEST_F(FilterViewModelTest, EnterAndEscAreAlwaysThePanes) {
    for (const EViewKey key : {EViewKey::Enter, EViewKey::Escape, EViewKey::Down, EViewKey::Left}) {
        EXPECT_TRUE(fModel.Wants(key));
    }
    // A drag extends only after a press, and ends with the release.
    fModel.Drag(0, RowY(3));
    EXPECT_EQ(Selected(), u"5: line 5");
    fModel.Press(0, RowY(1), false);
    EXPECT_TRUE(fModel.Dragging());
    fModel.Drag(0, RowY(2));
    EXPECT_EQ(Selected(), u"15: line 15\n25: line 25");
    fModel.Release();
    EXPECT_FALSE(fModel.Dragging());
    fModel.Drag(0, RowY(4));
    EXPECT_EQ(fModel.CurrentRow(), 2U);
    fModel.Stop();
    EXPECT_TRUE(fModel.Wants(EViewKey::Escape));
}

TEST_F(FilterViewModelTest, AReadErrorStopsTheViewAndIsToldOnce) {
#ifdef _WIN32
    // A log the view holds open cannot shrink there: no read of it fails.
    EXPECT_THROW(std::filesystem::resize_file(fPath, 30), std::filesystem::filesystem_error);
    GTEST_SKIP() << "the log cannot shrink while it is shown";
#endif
    std::filesystem::resize_file(fPath, 30);
    // The rows at the end are read where the file has ended.
    Key(EViewKey::End);
    EXPECT_TRUE(fModel.PaintRows(true).empty());
    EXPECT_EQ(fHost.Changed, 0) << "told once the event is over";
    fModel.PaintRows(true);
    fHost.RunPosted();
    EXPECT_EQ(fHost.Changed, 1);
    EXPECT_FALSE(fModel.IsOpen());
    EXPECT_FALSE(fHost.Polling);
}

TEST_F(FilterViewModelTest, RowsHaveTheirEntrysLevelAndF8GoesToTheNextRowAtErrorOrAbove) {
    using enum ELevel;
    // Every line holds an "a": the filter keeps them all, the stack trace's
    // lines with the level of its head.
    const char* const lines[] = {
        "2024-05-01 12:00:00,000 INFO  [main] start", "2024-05-01 12:00:01,000 ERROR [main] failed",
        "java.lang.IllegalStateException: bad",       "\tat a.B.c(B.java:1)",
        "2024-05-01 12:00:02,000 WARN  [main] slow",  "2024-05-01 12:00:03,000 DEBUG [main] detail",
        "2024-05-01 12:00:04,000 FATAL [main] down",  "2024-05-01 12:00:05,000 INFO  [main] end",
    };
    ByteString plain;
    for (const char* line : lines) {
        plain += std::string(line) + "\n";
    }
    fModel.SetViewport(12, kFirstRowY + 8 + 1, 1, 1);
    fModel.Start(test::OpenLog(fLogs.WriteLog(plain), 1252), Needle(u"a"), false, u"a");
    ASSERT_TRUE(PollUntil([&] { return !fModel.Filtering(); }));
    ASSERT_EQ(fModel.Count(), 8U);
    std::vector<ELevel> painted;
    for (const TPaintRow& row : fModel.PaintRows(false)) {
        painted.push_back(row.Level);
    }
    EXPECT_EQ(painted,
              (std::vector<ELevel>{Info, Error, Error, Error, Warning, Debug, Fatal, Info}));

    struct TStep {
        const char* Name;
        bool Shift;
        bool Control;
        std::uint64_t Row;
        bool Wrapped;
    };
    const TStep steps[] = {
        {"F8 from the first row", false, false, 1, false},
        {"F8 along the trace", false, false, 2, false},
        {"F8 to its last line", false, false, 3, false},
        {"F8 to the fatal line", false, false, 6, false},
        {"F8 past the last row", false, false, 1, true},
        {"Shift+F8 past the first", true, false, 6, true},
        {"Ctrl+Shift+F8 to the warning", true, true, 4, false},
        {"Ctrl+F8 on", false, true, 6, false},
        {"Ctrl+F8 past the last row", false, true, 1, true},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        EXPECT_TRUE(fModel.Key(EViewKey::NextError, step.Shift, step.Control));
        ASSERT_TRUE(PollUntil([&] { return !fModel.Finding(); }));
        EXPECT_EQ(fModel.CurrentRow(), step.Row);
        EXPECT_EQ(fModel.FindBadge(), step.Wrapped ? WrapText(step.Shift) : u"");
    }
    EXPECT_TRUE(fHost.Finds.empty()) << "a jump is no find: nothing to say it found";

    // Only the info lines: none to go to, and the badge says so.
    fModel.Start(test::OpenLog(fLogs.WriteLog(plain), 1252), Needle(u"INFO"), false, u"INFO");
    ASSERT_TRUE(PollUntil([&] { return !fModel.Filtering(); }));
    EXPECT_TRUE(fModel.Key(EViewKey::NextError, false, false));
    ASSERT_TRUE(PollUntil([&] { return !fModel.Finding(); }));
    EXPECT_EQ(fModel.FindBadge(), u"No error found");
    EXPECT_EQ(fModel.CurrentRow(), 0U);
}

// Whole entries with a line of context: each ERROR entry whole (its trace's
// rows led by ": " as kept), the lines around them led by "N-" and faded, a
// "--" row between the two groups; the badge counts entries and lines;
// Enter goes to a context or trace row's line but not from the separator,
// which copy and marks pass by.
TEST_F(FilterViewModelTest, WholeEntriesWithContextShowGroupsBetweenSeparators) {
    const char* const lines[] = {
        "2024-05-01 12:00:00,000 INFO  [main] start",
        "2024-05-01 12:00:01,000 ERROR [main] failed",
        "java.lang.IllegalStateException: bad",
        "\tat a.B.c(B.java:1)",
        "2024-05-01 12:00:02,000 INFO  [main] a",
        "2024-05-01 12:00:03,000 INFO  [main] b",
        "2024-05-01 12:00:04,000 INFO  [main] c",
        "2024-05-01 12:00:05,000 ERROR [main] down",
        "\tat x.Y.z(Y.java:2)",
        "2024-05-01 12:00:06,000 INFO  [main] end",
        "2024-05-01 12:00:07,000 INFO  [main] more",
    };
    ByteString plain;
    std::vector<std::uint64_t> starts;
    for (const char* line : lines) {
        starts.push_back(plain.size());
        plain += std::string(line) + "\n";
    }
    const auto row = [&](int Number, char16_t Lead) {
        const std::string text = lines[Number - 1];
        return Decimal(Number) + Lead + u' ' + std::u16string(text.begin(), text.end());
    };
    TLineMarks marks;
    fModel.Stop();
    fModel.SetViewport(60, kFirstRowY + 11 + 1, 1, 1);
    fModel.Start(test::OpenLog(fLogs.WriteLog(plain), 1252),
                 std::make_shared<const TFilterExpression>(Needle(u"ERROR")), false, u"ERROR",
                 nullptr, {&marks, false, false, {}}, {true, 1});
    ASSERT_TRUE(PollUntil([&] { return !fModel.Filtering(); }));
    EXPECT_EQ(fModel.VisibleRows(),
              (std::vector<std::u16string>{row(1, u'-'), row(2, u':'), row(3, u':'), row(4, u':'),
                                           row(5, u'-'), u"--", row(7, u'-'), row(8, u':'),
                                           row(9, u':'), row(10, u'-')}));
    EXPECT_EQ(fModel.BadgeText(), u"Filter: ERROR \u2014 2 entries, 9 lines (Esc shows all)");
    std::vector<bool> faded;
    std::vector<ELevel> levels;
    for (const TPaintRow& each : fModel.PaintRows(false)) {
        faded.push_back(each.Context);
        levels.push_back(each.Level);
    }
    EXPECT_EQ(faded,
              (std::vector<bool>{true, false, false, false, true, true, true, false, false, true}));
    EXPECT_EQ(levels[3], ELevel::Error) << "a trace row has its entry's level";
    EXPECT_EQ(levels[5], ELevel::None) << "a separator has none";

    // Enter on a trace row, on a context row, and on the separator.
    for (const auto& [current, chosen] : {std::pair{3, 4}, std::pair{4, 5}, std::pair{5, 0}}) {
        SCOPED_TRACE("row " + std::to_string(current));
        fHost.Chosen.clear();
        fModel.SetCurrentRow(static_cast<std::uint64_t>(current));
        EXPECT_TRUE(Key(EViewKey::Enter));
        EXPECT_EQ(fHost.Chosen, chosen == 0 ? std::vector<std::uint64_t>()
                                            : std::vector{static_cast<std::uint64_t>(chosen)});
    }
    fModel.DoubleClick(1, RowY(5));
    EXPECT_TRUE(fHost.Chosen.empty());

    // Rows 4 to 6 across the separator: copied and marked without it.
    fModel.SetCurrentRow(4);
    fModel.SetCurrentRow(6, true);
    EXPECT_TRUE(Key(EViewKey::Copy));
    EXPECT_EQ(fHost.Clipboard, row(5, u'-') + u"\n" + row(7, u'-'));
    EXPECT_TRUE(Key(EViewKey::Mark));
    EXPECT_EQ(marks.Keys(), (std::vector<std::uint64_t>{starts[4], starts[6]}));
    fModel.SetCurrentRow(0);
    EXPECT_TRUE(Key(EViewKey::NextMark));
    EXPECT_EQ(fModel.CurrentRow(), 4U);
    EXPECT_TRUE(Key(EViewKey::NextMark));
    EXPECT_EQ(fModel.CurrentRow(), 6U) << "the mark of line 7 is on its row, not the separator";

    // F8 goes from entry to entry: to the heads, not along the traces.
    fModel.SetCurrentRow(0);
    for (const std::uint64_t next : {1U, 7U, 1U}) {
        EXPECT_TRUE(Key(EViewKey::NextError));
        ASSERT_TRUE(PollUntil([&] { return !fModel.Finding(); }));
        EXPECT_EQ(fModel.CurrentRow(), next);
    }

    // Context alone counts the matching lines.
    fModel.Stop();
    fModel.Start(test::OpenLog(fLogs.WriteLog(plain), 1252),
                 std::make_shared<const TFilterExpression>(Needle(u"ERROR")), false, u"ERROR",
                 nullptr, {}, {false, 1});
    ASSERT_TRUE(PollUntil([&] { return !fModel.Filtering(); }));
    EXPECT_EQ(fModel.BadgeText(),
              u"Filter: ERROR \u2014 2 matching lines, 6 lines (Esc shows all)");
}

// The byte line Line ("line 1" to "line 60") starts at.
std::uint64_t StartOfLine(int Line) {
    std::uint64_t start = 0;
    for (int i = 1; i < Line; ++i) {
        start += ("line " + std::to_string(i) + "\n").size();
    }
    return start;
}

TEST_F(FilterViewModelTest, MarksOfTheRowsLinesAreTheLogsAndF2GoesFromMarkedRowToMarkedRow) {
    TLineMarks marks;
    // Line 2 is marked but not kept by the filter: F2 and the copy pass it.
    const std::uint64_t line2 = StartOfLine(2);
    marks.Set(std::span(&line2, 1), true);
    std::vector<std::pair<std::vector<std::uint64_t>, bool>> told;
    TFilterMarks filterMarks{&marks, false, false,
                             [&](std::span<const std::uint64_t> Keys, bool Marked) {
                                 told.emplace_back(std::vector(Keys.begin(), Keys.end()), Marked);
                             }};
    // The log opens for one reader at a time.
    fModel.Stop();
    fModel.Start(test::OpenLog(fPath, 1252), Needle(u"5"), false, u"5", nullptr, filterMarks);
    ASSERT_TRUE(PollUntil([&] { return !fModel.Filtering(); }));
    EXPECT_TRUE(Key(EViewKey::NextMark));
    EXPECT_EQ(fModel.FindBadge(), NoMarkText());
    EXPECT_TRUE(Key(EViewKey::CopyMarked));
    EXPECT_EQ(fModel.FindBadge(), NoMarkText());
    EXPECT_TRUE(fHost.Clipboard.empty());

    // Row 1 (line 15), then rows 3 and 4 (lines 35 and 45) selected.
    fModel.SetCurrentRow(1);
    EXPECT_TRUE(Key(EViewKey::Mark));
    fModel.SetCurrentRow(3);
    fModel.SetCurrentRow(4, true);
    EXPECT_TRUE(Key(EViewKey::Mark));
    EXPECT_EQ(marks.Keys(), (std::vector<std::uint64_t>{line2, StartOfLine(15), StartOfLine(35),
                                                        StartOfLine(45)}));
    ASSERT_EQ(told.size(), 2U);
    EXPECT_EQ(told[1], (std::pair{std::vector{StartOfLine(35), StartOfLine(45)}, true}));
    std::vector<bool> painted;
    for (const TPaintRow& row : fModel.PaintRows(false)) {
        painted.push_back(row.Marked);
    }
    // The rows on screen, and the one partly below them.
    EXPECT_EQ(painted, (std::vector<bool>{false, true, false, true, true, false}));

    struct TStep {
        const char* Name;
        bool Backward;
        std::uint64_t Row;
        bool Wrapped;
    };
    const TStep steps[] = {
        {"F2 past the last", false, 1, true},      {"F2 on", false, 3, false},
        {"F2 to the last", false, 4, false},       {"Shift+F2 back", true, 3, false},
        {"Shift+F2 to the first", true, 1, false}, {"Shift+F2 past the first", true, 4, true},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        EXPECT_TRUE(Key(EViewKey::NextMark, step.Backward));
        EXPECT_EQ(fModel.CurrentRow(), step.Row);
        EXPECT_EQ(fModel.Selection(), (std::pair{step.Row, step.Row}));
        EXPECT_EQ(fModel.FindBadge(), step.Wrapped ? WrapText(step.Backward) : u"");
    }
    EXPECT_TRUE(Key(EViewKey::CopyMarked));
    EXPECT_EQ(fHost.Clipboard, u"15: line 15\n35: line 35\n45: line 45");
    fModel.SetCopyLimit(16);
    EXPECT_THROW(Key(EViewKey::CopyMarked), Exception);
    fModel.SetCopyLimit(TFilterViewModel::kCopyLimit);

    // Rows 3 and 4 again, all marked: unmarked.
    fModel.SetCurrentRow(4, true);
    fModel.SetCurrentRow(3, true);
    EXPECT_TRUE(Key(EViewKey::Mark));
    EXPECT_EQ(marks.Keys(), (std::vector<std::uint64_t>{line2, StartOfLine(15)}));
    EXPECT_FALSE(told.back().second);
}

TEST_F(FilterViewModelTest, AFilterOfMarkedLinesOnlyKeepsTheMarkedLinesThatMatch) {
    TLineMarks marks;
    // By number less one, as the memo's lines are marked.
    const std::uint64_t marked[] = {1, 14, 34, 59};
    marks.Set(marked, true);
    struct TCase {
        const char* Name;
        std::shared_ptr<const TTextMatcher> Matcher;
        bool Invert;
        std::vector<std::u16string> Rows;
    };
    const TCase cases[] = {
        // No pattern: every line, as those that hold no line break.
        {"every marked line",
         Needle(u"\n"),
         true,
         {u"2: line 2", u"15: line 15", u"35: line 35", u"60: line 60"}},
        {"marked and holding a 5", Needle(u"5"), false, {u"15: line 15", u"35: line 35"}},
        {"marked and holding no 5", Needle(u"5"), true, {u"2: line 2", u"60: line 60"}},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Name);
        fModel.Stop();
        fModel.Start(test::OpenLog(fPath, 1252), each.Matcher, each.Invert, u"marked", nullptr,
                     {&marks, true, true, {}});
        ASSERT_TRUE(PollUntil([&] { return !fModel.Filtering(); }));
        EXPECT_EQ(fModel.VisibleRows(), each.Rows);
        for (const TPaintRow& row : fModel.PaintRows(false)) {
            EXPECT_TRUE(row.Marked);
        }
    }
}

// The ruler of the filter's rows: a tick where the rows' levels are error and
// warning as the rows are coloured, their marks and the find's matches, each
// where the bar stands with its row at the top; a press on a tick makes its
// row current at the top.
TEST_F(FilterViewModelTest, TheRulerStandsForTheRowsTheirLevelsMarksAndMatches) {
    const char* const lines[] = {
        "2024-05-01 12:00:00,000 INFO  [main] start", "2024-05-01 12:00:01,000 ERROR [main] failed",
        "java.lang.IllegalStateException: bad",       "\tat a.B.c(B.java:1)",
        "2024-05-01 12:00:02,000 WARN  [main] slow",  "2024-05-01 12:00:03,000 DEBUG [main] detail",
        "2024-05-01 12:00:04,000 FATAL [main] down",  "2024-05-01 12:00:05,000 INFO  [main] end",
    };
    ByteString plain;
    for (int copy = 0; copy < 2; ++copy) {
        for (const char* line : lines) {
            plain += std::string(line) + "\n";
        }
    }
    TLineMarks marks;
    fModel.Stop();
    // Four rows a page of 16 rows, every "a" kept: bar values are rows, a
    // strip of 160 has 10 pixels a row (16 rows: 12 to the bar's maximum and
    // a page).
    fModel.SetViewport(12, kFirstRowY + 4 + 1, 1, 1);
    ASSERT_EQ(fModel.Ruler(), &fModel.FilterRuler()) << "a ruler, open or not";
    fModel.Start(test::OpenLog(fLogs.WriteLog(plain), 1252), Needle(u"a"), false, u"a", nullptr,
                 {&marks, false, false, {}});
    ASSERT_TRUE(PollUntil([&] { return !fModel.Filtering() && fModel.FilterRuler().Fed() == 16; }));
    ASSERT_EQ(fModel.Count(), 16U);
    TRulerModel& ruler = *fModel.Ruler();
    constexpr double kStrip = 160;
    // Each tick as the rows it stands for.
    const auto ticks = [&] {
        std::vector<std::tuple<ETick, std::uint64_t, std::uint64_t>> seen;
        for (const TRulerTick& tick : ruler.RulerPicture(kRulerWidth, kStrip).Ticks) {
            EXPECT_DOUBLE_EQ(tick.Top, 10.0 * static_cast<double>(tick.FirstUnit));
            seen.emplace_back(tick.Kind, tick.FirstUnit, tick.EndUnit);
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    using TSeen = std::vector<std::tuple<ETick, std::uint64_t, std::uint64_t>>;
    // The trace's rows are at error with their head, the fatal one too.
    EXPECT_EQ(ticks(), (TSeen{{ETick::Error, 1, 4},
                              {ETick::Error, 6, 7},
                              {ETick::Error, 9, 12},
                              {ETick::Error, 14, 15},
                              {ETick::Warning, 4, 5},
                              {ETick::Warning, 12, 13}}));

    // Rows 5 and 13 marked, then row 5 unmarked; a find's matches.
    fModel.SetCurrentRow(5);
    fModel.ToggleMark();
    fModel.SetCurrentRow(13);
    fModel.ToggleMark();
    fModel.SetCurrentRow(5);
    fModel.ToggleMark();
    fModel.Find(Needle(u"slow"), u"slow", false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.Finding() && !fModel.Counting(); }));
    // From the current row on: row 12 first.
    EXPECT_EQ(fModel.FindBadge(), MatchNumberText(2, 2));
    TSeen expected = {{ETick::Error, 1, 4},   {ETick::Error, 6, 7},   {ETick::Error, 9, 12},
                      {ETick::Error, 14, 15}, {ETick::Warning, 4, 5}, {ETick::Warning, 12, 13},
                      {ETick::Match, 4, 5},   {ETick::Match, 12, 13}, {ETick::Mark, 13, 14}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ticks(), expected);
    // A new find's matches replace the last one's.
    fModel.Find(Needle(u"detail"), u"detail", false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.Finding() && !fModel.Counting(); }));
    const TSeen after = ticks();
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const auto& Tick) { return std::get<0>(Tick) == ETick::Match; }),
              2);
    EXPECT_NE(std::find(after.begin(), after.end(), std::tuple{ETick::Match, 5U, 6U}), after.end());

    // A press on the fatal row's tick, in the error lane: that row current at
    // the top; on the mark's: row 13 current, the top as far down as it goes.
    struct TCase {
        const char* Name;
        double X;
        double Y;
        std::uint64_t Row;
        std::uint64_t Top;
    };
    for (const TCase c :
         {TCase{"the fatal row", 2, 61, 6, 6}, TCase{"the second trace", 2, 115, 11, 11},
          TCase{"the mark", kRulerWidth / 2.0, 136, 13, 12}}) {
        SCOPED_TRACE(c.Name);
        fModel.SetCurrentRow(0);
        ruler.RulerPress(c.X, c.Y, kStrip);
        EXPECT_EQ(fModel.CurrentRow(), c.Row);
        EXPECT_EQ(fModel.Selection(), (std::pair{c.Row, c.Row}));
        EXPECT_EQ(fModel.TopRow(), c.Top);
    }
    // Clear of any tick, the screen is centred there.
    ruler.RulerPress(2, 85, kStrip);
    EXPECT_EQ(fModel.TopRow(), 6U);

    fModel.Stop();
    EXPECT_TRUE(ruler.RulerPicture(kRulerWidth, kStrip).Ticks.empty());
}

} // namespace
} // namespace vortelle
