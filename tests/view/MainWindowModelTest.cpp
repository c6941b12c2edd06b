#include "view/MainWindowModel.h"

#include "crypto/CryptBase.h"
#include "logcore/LevelPass.h"
#include "logcore/LogTime.h"
#include "sysutil/Settings.h"
#include "tests/logcore/LogFixture.h"
#include "tests/view/ChangeOnDisk.h"
#include "tests/view/FakeMemo.h"
#include "tests/view/FixedShaper.h"
#include "view/ViewTexts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

using test::TFixedShaper;
using test::TLogFolder;

// A pane widget: nothing to draw; what is posted waits for RunPosted().
class TFakePane final : public TPaneHost {
public:
    void Redraw(bool /*Now*/) override {}
    void BarChanged() override {}
    void PutOnClipboard(std::u16string_view Text) override { Clipboard = Text; }
    void Post(std::function<void()> Step) override { Posted.push_back(std::move(Step)); }
    void SetPolling(bool On) override { Polling = On; }

    // Runs what was posted, as the window does after the event.
    void RunPosted() {
        while (!Posted.empty()) {
            auto step = std::move(Posted.front());
            Posted.pop_front();
            step();
        }
    }

    std::deque<std::function<void()>> Posted;
    bool Polling = false;
    std::u16string Clipboard;
};

// The window: a memo that is a string, and which pane shows and has the
// focus.
class TFakeWindow final : public TMainWindowHost {
public:
    void SetMemoText(std::u16string_view Text) override {
        if (Memo != Text) {
            Memo = Text;
            ++MemoSets;
            // A new text has no marks, as the memo's blocks go with it.
            Marks.clear();
        }
    }
    std::vector<std::uint64_t> MemoMarks() const override { return {Marks.begin(), Marks.end()}; }
    void MarkMemoLines(std::span<const std::uint64_t> Lines, bool Marked) override {
        for (const std::uint64_t line : Lines) {
            if (Marked) {
                Marks.insert(line);
            } else {
                Marks.erase(line);
            }
        }
    }
    TWiped<std::u16string> MemoText() const override {
        if (MemoTextFails) {
            throw Exception("the memo's text cannot be read");
        }
        return TWiped<std::u16string>(std::u16string(Memo));
    }
    std::pair<std::size_t, std::size_t> MemoSelection() const override { return Selection; }
    void SelectInMemo(std::size_t First, std::size_t Last, bool AtTop) override {
        Selection = {First, Last};
        SelectedAtTop = AtTop;
    }
    void ForgetSelection() override {}
    void SetPaneShown(EPane Pane, bool Showing) override {
        if (Showing) {
            Shown = Pane;
        }
    }
    void Focus(EPane Pane) override { Focused_ = Pane; }
    bool Focused(EPane Pane) const override { return Focused_ == Pane; }
    void BadgesChanged() override {}
    void SetMemoCounting(bool On) override { MemoCounting = On; }
    void SayNotFound(const std::u16string& Needle) override { NotFound.push_back(Needle); }
    void KeepFindClear(EPane Pane, double Top, double Bottom) override {
        KeptClear.push_back({Pane, Top, Bottom});
    }
    void LinesChanged() override { ++LinesChanges; }

    struct TKeptClear {
        EPane Pane = EPane::Memo;
        double Top = 0;
        double Bottom = 0;
    };

    std::u16string Memo;
    std::set<std::uint64_t> Marks;
    int MemoSets = 0;
    std::pair<std::size_t, std::size_t> Selection{0, 0};
    bool SelectedAtTop = false;
    bool MemoTextFails = false;
    bool MemoCounting = false;
    EPane Shown = EPane::Memo;
    std::optional<EPane> Focused_;
    std::vector<std::u16string> NotFound;
    std::vector<TKeptClear> KeptClear;
    int LinesChanges = 0;
};

class MainWindowModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto settings = fLogs.Path() / "vortelle.conf";
        std::ofstream(settings) << "[Decryption]\nDefaultPassphrase=" << test::kLogPassphrase
                                << "\nPassphrase.Other=another pass phrase\n"
                                << "[Display]\nCodePage=1252\n";
        testing_seam::SetSettingsSearchPaths({settings});
    }
    void TearDown() override {
        testing_seam::ClearSettingsSearchPaths();
        testing_seam::HoldLevelPass(false);
    }

    template <class F> bool PollUntil(F&& Done) {
        for (int i = 0; i < 2000 && !Done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            fLarge.Poll();
            fFilter.Poll();
            fModel.PollMemoCount();
            fLargePane.RunPosted();
            fFilterPane.RunPosted();
        }
        return Done();
    }

    TLogFolder fLogs;
    TFakeWindow fWindow;
    TFakePane fLargePane;
    TFakePane fFilterPane;
    TFixedShaper fShaper;
    TMainWindowModel fModel{fWindow,
                            fLargePane,
                            fFilterPane,
                            fShaper,
                            [](const TFindWhat& What) {
                                return std::shared_ptr<const TTextMatcher>(
                                    MakeNeedleMatcher(What.Needle, What.MatchCase, What.WholeWord));
                            },
                            TMemoLimits{1000, 100, 1000}};
    TLargeViewModel& fLarge = fModel.Large();
    TFilterViewModel& fFilter = fModel.FilterView();
};

// Lines "line 1" to "line 300": too many for the memo.
ByteString ThreeHundredLines() {
    ByteString plain;
    for (int i = 1; i <= 300; ++i) {
        plain += "line " + std::to_string(i) + "\n";
    }
    return plain;
}

// The first row of the filter's pane, below its badge's first line.
constexpr double kFilterFirstRowY = 1 + 2 * kBadgePadY + 2 * kBadgeGap;

TEST_F(MainWindowModelTest, ALogGoesToTheMemoOrTheLargeViewWithTheFocus) {
    fModel.Load(fLogs.WriteLog("one\ntwo\nthree"));
    EXPECT_EQ(fWindow.Memo, u"one\ntwo\nthree");
    EXPECT_EQ(fWindow.Shown, EPane::Memo);
    EXPECT_EQ(fWindow.Focused_, EPane::Memo);
    EXPECT_TRUE(fModel.Notice().empty());
    // Loaded again unchanged, the memo keeps its text (and its place).
    fModel.Load(fLogs.WriteLog("one\ntwo\nthree"));
    EXPECT_EQ(fWindow.MemoSets, 1);

    // Each log shown tells a Go to Line dialog left open its new range.
    const int linesChanges = fWindow.LinesChanges;
    fModel.Load(fLogs.WriteLog(ByteString(2000, 'x')));
    EXPECT_GT(fWindow.LinesChanges, linesChanges);
    EXPECT_EQ(fWindow.Shown, EPane::Large);
    EXPECT_EQ(fWindow.Focused_, EPane::Large);
    EXPECT_TRUE(fWindow.Memo.empty());
    EXPECT_TRUE(fLarge.IsOpen());
    // View starts by ending what the last log does: the memo shows again.
    fModel.Clear();
    EXPECT_FALSE(fLarge.IsOpen());
    EXPECT_EQ(fWindow.Shown, EPane::Memo);
    EXPECT_EQ(fWindow.Focused_, EPane::Memo);
}

TEST_F(MainWindowModelTest, ALogOfAnotherPassPhraseIsNamedAndF5ShowsItSo) {
    ByteString plain;
    for (int i = 0; i < 15; ++i) {
        plain += "a line of text that reads with the other pass phrase\n";
    }
    const auto path =
        fLogs.WriteBytes(EncryptData(plain, "another pass phrase", ByteString(), "SHA1"));
    fModel.Load(path);
    EXPECT_EQ(fModel.Notice(), ReadsWithNotice(u"Other"));
    ASSERT_EQ(fModel.SuggestedPassphrase(), "Other");
    fModel.ShowWithNamedPassphrase();
    EXPECT_EQ(fModel.Notice(), DecryptedWithNotice(u"Other"));
    EXPECT_EQ(fWindow.Memo.substr(0, 6), u"a line");
}

// The highlight rules of the settings are read with each log: one that
// cannot be used is named in the notice with the first log shown after it
// appears, not again, and the others colour the memo and the panes.
TEST_F(MainWindowModelTest, ARuleThatCannotBeUsedIsNamedOnceWhileTheOthersApply) {
    constexpr TRgb kRed{0xC6, 0x28, 0x28};
    const auto writeSettings = [&](const std::string& Rules) {
        std::ofstream(fLogs.Path() / "vortelle.conf")
            << "[Decryption]\nDefaultPassphrase=" << test::kLogPassphrase << "\n[Highlight]\n"
            << Rules;
    };
    writeSettings("Rule.Payment=pinkish: Payment\nRule.Gateway=red line: gateway\n"
                  "Rule.Empty=blue:\n");
    const std::u16string payment = RuleNotUsedNotice(u"Payment", UnknownColourText(u"pinkish"));
    const std::u16string empty = RuleNotUsedNotice(u"Empty", NoRulePatternText());
    fModel.Load(fLogs.WriteLog("gateway up\nPayment"));
    EXPECT_EQ(fModel.Notice(), payment + u"\n" + empty);
    ASSERT_TRUE(fModel.HighlightRules());
    EXPECT_EQ(fModel.HighlightRules()->Size(), 1U);
    EXPECT_EQ(fModel.HighlightRules()->LineRuns(u"gateway up"),
              (std::vector<TColourRun>{{0, 10, kRed}}));

    // Once a run: the next log says nothing of them, and the large view's
    // rows are coloured.
    fModel.Load(fLogs.WriteLog(ThreeHundredLines() + "the gateway\n"));
    ASSERT_EQ(fWindow.Shown, EPane::Large);
    EXPECT_TRUE(fModel.Notice().empty()) << Utf8FromUtf16(fModel.Notice());
    fLarge.SetViewport(40, 3, 0, 0);
    fLarge.BarAction(EBarAction::ToEnd);
    std::vector<std::vector<TColourRun>> colours;
    for (const TPaintRow& row : fLarge.PaintRows(false)) {
        colours.push_back(row.Colours);
    }
    EXPECT_EQ(colours, (std::vector<std::vector<TColourRun>>{{}, {{0, 11, kRed}}, {}}));

    // A rule changed in the settings is another rule: named with the next
    // log; the one left as it was is not named again.
    writeSettings("Rule.Payment=pinkish: Payment\nRule.Empty=blue line:\n");
    fModel.Load(fLogs.WriteLog("one"));
    EXPECT_EQ(fModel.Notice(), RuleNotUsedNotice(u"Empty", NoRulePatternText()));
    ASSERT_TRUE(fModel.HighlightRules());
    EXPECT_TRUE(fModel.HighlightRules()->Empty());
}

TEST_F(MainWindowModelTest, FindInTheMemoWrapsAndCountsAndSaysWhatItCannotFind) {
    fModel.Load(fLogs.WriteLog("alpha beta\nbeta gamma\nalpha"));
    fWindow.Selection = {12, 12};
    fModel.Find({u"ALPHA"}, false);
    EXPECT_EQ(fWindow.Selection, (std::pair<std::size_t, std::size_t>{22, 27}));
    EXPECT_FALSE(fWindow.SelectedAtTop) << "a match is kept clear of the find dialog";
    ASSERT_TRUE(PollUntil([&] { return !fModel.MemoCounting(); }));
    EXPECT_EQ(fModel.MemoBadge(), u"Match 2 of 2");
    fModel.Find({u"alpha"}, false);
    EXPECT_EQ(fWindow.Selection, (std::pair<std::size_t, std::size_t>{0, 5}));
    ASSERT_TRUE(PollUntil([&] { return !fModel.MemoCounting(); }));
    EXPECT_EQ(fModel.MemoBadge(), u"Passed the end; continued from the start. Match 1 of 2");
    // An edit ends the find's badge.
    fModel.MemoTextChanged();
    EXPECT_TRUE(fModel.MemoBadge().empty());
    fModel.Find({u"delta"}, false);
    EXPECT_EQ(fWindow.NotFound, (std::vector<std::u16string>{u"delta"}));
}

TEST_F(MainWindowModelTest, TheMemosCountPutsItsMatchesOnTheMemosRulerUntilTheTextChanges) {
    test::TFakeMemo memo;
    TMemoRuler ruler(memo);
    fModel.SetMemoRuler(&ruler);
    fModel.Load(fLogs.WriteLog("alpha beta\nbeta gamma\nalpha"));
    memo.Show({u"alpha beta", u"beta gamma", u"alpha"}, {ELevel::None, ELevel::None, ELevel::None});
    ruler.TextShown(fWindow.Memo.size());
    const auto matchesAt = [&] {
        std::vector<std::uint64_t> at;
        for (const TRulerTick& tick : ruler.RulerPicture(kRulerWidth, 100).Ticks) {
            if (tick.Kind == ETick::Match) {
                at.push_back(tick.FirstUnit);
            }
        }
        return at;
    };
    fModel.Find({u"beta"}, false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.MemoCounting(); }));
    EXPECT_EQ(matchesAt(), (std::vector<std::uint64_t>{6, 11}));
    fModel.Find({u"alpha"}, false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.MemoCounting(); }));
    EXPECT_EQ(matchesAt(), (std::vector<std::uint64_t>{0, 22}));
    fModel.MemoTextChanged();
    EXPECT_TRUE(matchesAt().empty());
    fModel.SetMemoRuler(nullptr);
}

TEST_F(MainWindowModelTest, F8InTheMemoSelectsTheNextHeadAtErrorOrAboveAndWraps) {
    const std::string lines[] = {
        "2024-05-01 12:00:00,000 INFO  [main] start",
        "2024-05-01 12:00:01,000 ERROR [main] failed",
        "\tat a.B.c(B.java:1)",
        "2024-05-01 12:00:02,000 WARN  [main] slow",
        "2024-05-01 12:00:04,000 FATAL [main] down",
        "2024-05-01 12:00:05,000 INFO  [main] end",
    };
    ByteString plain;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const std::string& line : lines) {
        spans.emplace_back(plain.size(), plain.size() + line.size());
        plain += line + "\n";
    }
    fModel.Load(fLogs.WriteLog(plain));
    ASSERT_EQ(fModel.Shown(), EPane::Memo);
    struct TStep {
        const char* Name;
        bool Backward;
        ELevel Least;
        std::size_t Line;
        bool Wrapped;
    };
    const TStep steps[] = {
        {"F8 from the start", false, ELevel::Error, 1, false},
        {"F8 to the fatal entry", false, ELevel::Error, 4, false},
        {"F8 past the end", false, ELevel::Error, 1, true},
        {"Shift+F8 past the start", true, ELevel::Error, 4, true},
        {"Ctrl+Shift+F8 to the warning", true, ELevel::Warning, 3, false},
        {"Ctrl+Shift+F8 to the error", true, ELevel::Warning, 1, false},
        {"Ctrl+Shift+F8 past the start", true, ELevel::Warning, 4, true},
        {"Ctrl+F8 past the end", false, ELevel::Warning, 1, true},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        fModel.JumpToLevel(step.Backward, step.Least);
        EXPECT_EQ(fWindow.Selection, spans[step.Line]);
        EXPECT_TRUE(fWindow.SelectedAtTop) << "the head line at the top, its entry below it";
        EXPECT_EQ(fModel.MemoBadge(), step.Wrapped ? WrapText(step.Backward) : u"");
    }
    fModel.Load(fLogs.WriteLog("2024-05-01 12:00:00,000 INFO  [main] start\n"));
    fWindow.Selection = {3, 3};
    fModel.JumpToLevel(false, ELevel::Warning);
    EXPECT_EQ(fModel.MemoBadge(), u"No warning found");
    EXPECT_EQ(fWindow.Selection, (std::pair<std::size_t, std::size_t>{3, 3}));
}

TEST_F(MainWindowModelTest, TheFilterShowsInPlaceOfTheLogAndLeavesItAsItWas) {
    fModel.Load(fLogs.WriteLog("one\ntwo\nthree\nfour"));
    fModel.Filter({u"o"}, false);
    EXPECT_TRUE(fModel.Filtered());
    EXPECT_EQ(fWindow.Shown, EPane::Filter);
    EXPECT_EQ(fWindow.Focused_, EPane::Filter);
    ASSERT_TRUE(PollUntil([&] { return !fFilter.Filtering(); }));
    EXPECT_EQ(fFilter.Count(), 3U);
    EXPECT_NE(fFilter.BadgeText().find(u"Filter: o"), std::u16string::npos);
    // Esc: the memo as it was, with the focus.
    fModel.LeaveFilter();
    EXPECT_EQ(fWindow.Shown, EPane::Memo);
    EXPECT_EQ(fWindow.Focused_, EPane::Memo);
    EXPECT_EQ(fWindow.Memo, u"one\ntwo\nthree\nfour");
    // Enter on a row: that line at the top of the log.
    fModel.Filter({u"four"}, false);
    fModel.LeaveFilter(4);
    EXPECT_EQ(fWindow.Selection, (std::pair<std::size_t, std::size_t>{14, 18}));
    EXPECT_TRUE(fWindow.SelectedAtTop);
    EXPECT_EQ(fModel.Lines().Known, 4U);
}

// The dialog's text read as an expression: the rows it keeps, the badge
// naming the text as typed, Match case for every term, the inversion of the
// whole; a text that is no expression is refused with its fault's position
// and the filter shown before stays.
TEST_F(MainWindowModelTest, TheFilterReadsItsTextAsAnExpression) {
    fModel.Load(fLogs.WriteLog(
        "ERROR disk\nerror timeout\nFATAL net\nINFO ok\nERROR timeout\nAND so\nERROR AND"));
    const auto rows = [&] {
        EXPECT_TRUE(PollUntil([&] { return !fFilter.Filtering(); }));
        std::vector<std::uint64_t> numbers;
        for (std::uint64_t row = 0; row < fFilter.Count(); ++row) {
            fFilter.SetCurrentRow(row);
            numbers.push_back(fFilter.CurrentLine()->Number);
        }
        return numbers;
    };
    fModel.Filter({u"(ERROR OR FATAL) AND NOT timeout"}, false);
    EXPECT_EQ(rows(), (std::vector<std::uint64_t>{1, 3, 7}));
    EXPECT_NE(fFilter.BadgeText().find(u"Filter: (ERROR OR FATAL) AND NOT timeout \u2014 3 lines"),
              std::u16string::npos)
        << Utf8FromUtf16(fFilter.BadgeText());
    fModel.Filter({u"error AND NOT timeout", true}, false);
    EXPECT_EQ(rows(), (std::vector<std::uint64_t>{}));
    fModel.Filter({u"error AND NOT timeout"}, true);
    EXPECT_EQ(rows(), (std::vector<std::uint64_t>{2, 3, 4, 5, 6}));
    // Without an operator word the text is the one pattern it always was.
    fModel.Filter({u"error and"}, false);
    EXPECT_EQ(rows(), (std::vector<std::uint64_t>{7}));
    fModel.Filter({u"AND", true}, false);
    EXPECT_EQ(rows(), (std::vector<std::uint64_t>{6, 7}));
    fModel.Filter({u"\"AND\" AND NOT ERROR", true}, false);
    EXPECT_EQ(rows(), (std::vector<std::uint64_t>{6}));
    try {
        fModel.Filter({u"ERROR AND (disk OR net"}, false);
        ADD_FAILURE() << "a bad expression was taken";
    } catch (const Exception& Error) {
        EXPECT_EQ(
            Utf16FromUtf8(Error.what()),
            u"Invalid filter \"ERROR AND (disk OR net\" at position 11: the \"(\" is not closed");
    }
    EXPECT_TRUE(fModel.Filtered());
    EXPECT_EQ(rows(), (std::vector<std::uint64_t>{6}));
}

TEST_F(MainWindowModelTest, MemoMarksToggleF2GoesFromMarkToMarkAndTheyAreCopiedWithNumbers) {
    // Lines 0 to 5: [0, 4) [5, 8) [9, 12) [13, 18) [19, 23) [24, 28).
    fModel.Load(fLogs.WriteLog("zero\none\ntwo\nthree\nfour\nfive"));
    ASSERT_EQ(fModel.Shown(), EPane::Memo);
    fModel.JumpToMark(false);
    EXPECT_EQ(fModel.MemoBadge(), NoMarkText());
    fModel.CopyMarked();
    EXPECT_EQ(fModel.MemoBadge(), NoMarkText());
    struct TMark {
        const char* Name;
        std::pair<std::size_t, std::size_t> Selection;
        std::set<std::uint64_t> Marks;
    };
    const TMark marks[] = {
        {"the caret's line", {6, 6}, {1}},
        {"lines 3 and 4, up to line 5's start (left out)", {14, 24}, {1, 3, 4}},
        {"lines 3 and 4 again: unmarked", {13, 22}, {1}},
        {"lines 0 to 3, some unmarked: all marked", {2, 15}, {0, 1, 2, 3}},
        {"the last line, at its end", {28, 28}, {0, 1, 2, 3, 5}},
        {"line 2 alone: unmarked", {10, 10}, {0, 1, 3, 5}},
    };
    for (const TMark& mark : marks) {
        SCOPED_TRACE(mark.Name);
        fWindow.Selection = mark.Selection;
        fModel.ToggleMark();
        EXPECT_EQ(fWindow.Marks, mark.Marks);
    }
    struct TStep {
        const char* Name;
        bool Backward;
        std::pair<std::size_t, std::size_t> Line;
        bool Wrapped;
    };
    const TStep steps[] = {
        {"F2 from line 2", false, {13, 18}, false},
        {"F2 to the last line", false, {24, 28}, false},
        {"F2 past the end", false, {0, 4}, true},
        {"Shift+F2 past the start", true, {24, 28}, true},
        {"Shift+F2 back", true, {13, 18}, false},
    };
    fWindow.Selection = {10, 10};
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        fModel.JumpToMark(step.Backward);
        EXPECT_EQ(fWindow.Selection, step.Line);
        EXPECT_TRUE(fWindow.SelectedAtTop);
        EXPECT_EQ(fModel.MemoBadge(), step.Wrapped ? WrapText(step.Backward) : u"");
    }
    fModel.CopyMarked();
    EXPECT_EQ(fLargePane.Clipboard, u"1: zero\n2: one\n4: three\n6: five");
    fLarge.SetCopyLimit(10);
    EXPECT_THROW(fModel.CopyMarked(), Exception);
}

TEST_F(MainWindowModelTest, MarksLastUntilTheNextViewOrF5AndThroughTheFilter) {
    fFilter.SetViewport(12, 40, 1, 1);
    const auto path = fLogs.WriteLog("one\ntwo\nthree\nfour");
    fModel.Load(path);
    fWindow.Selection = {4, 4};
    fModel.ToggleMark();
    ASSERT_EQ(fWindow.Marks, (std::set<std::uint64_t>{1}));
    // The filter shows the memo's marks on its rows, marks in the memo, and
    // keeps marked lines only.
    fModel.Filter({u"o"}, false);
    ASSERT_TRUE(PollUntil([&] { return !fFilter.Filtering(); }));
    std::vector<bool> painted;
    for (const TPaintRow& row : fFilter.PaintRows(false)) {
        painted.push_back(row.Marked);
    }
    EXPECT_EQ(painted, (std::vector<bool>{false, true, false}));
    fFilter.SetCurrentRow(2);
    fModel.ToggleMark();
    EXPECT_EQ(fWindow.Marks, (std::set<std::uint64_t>{1, 3}));
    fModel.Filter({}, false, true);
    ASSERT_TRUE(PollUntil([&] { return !fFilter.Filtering(); }));
    EXPECT_EQ(fFilter.VisibleRows(), (std::vector<std::u16string>{u"2: two", u"4: four"}));
    EXPECT_NE(fFilter.BadgeText().find(u"Filter: marked lines \u2014"), std::u16string::npos);
    fModel.LeaveFilter();
    EXPECT_EQ(fWindow.Marks, (std::set<std::uint64_t>{1, 3}));
    // Without the option, an empty pattern is no filter.
    fModel.Filter({}, false);
    EXPECT_FALSE(fModel.Filtered());

    // F5 or View of the same text: no marks.
    fModel.Load(path);
    EXPECT_EQ(fWindow.MemoSets, 1) << "the same text, kept in place";
    EXPECT_TRUE(fWindow.Marks.empty());
    fModel.ToggleMark();
    fModel.Clear();
    EXPECT_TRUE(fWindow.Marks.empty());

    // The large view's marks, kept through its filter, gone with the next load.
    const auto large = fLogs.WriteLog(ThreeHundredLines());
    fModel.Load(large);
    ASSERT_EQ(fModel.Shown(), EPane::Large);
    fLarge.SetSelection({7, 0}, {7, 0});
    fModel.ToggleMark();
    fModel.Filter({u"line 2"}, false);
    ASSERT_TRUE(PollUntil([&] { return !fFilter.Filtering(); }));
    fModel.JumpToMark(false);
    EXPECT_EQ(fFilter.CurrentLine()->Number, 2U);
    fModel.ToggleMark();
    fFilter.SetCurrentRow(1);
    fModel.ToggleMark();
    fModel.LeaveFilter();
    // Line 20 starts after nine lines of 7 bytes and ten of 8.
    EXPECT_EQ(fLarge.Marks().Keys(), (std::vector<std::uint64_t>{9 * 7 + 10 * 8}));
    fModel.Load(large);
    EXPECT_TRUE(fLarge.Marks().Empty());
}

TEST_F(MainWindowModelTest, AChangeOnDiskClosesEverythingAndIsAnError) {
    const auto path = fLogs.WriteLog(ByteString(2000, 'x'));
    fModel.Load(path);
    fModel.Filter({u"x"}, false);
    try {
        fModel.LogChanged(DisplayName(path));
        ADD_FAILURE() << "no error";
    } catch (const Exception& Error) {
        EXPECT_EQ(Error.what(),
                  "File \"" + DisplayName(path) + "\" was changed or replaced while it was shown");
    }
    EXPECT_FALSE(fModel.Filtered());
    EXPECT_FALSE(fLarge.IsOpen());
    EXPECT_EQ(fWindow.Shown, EPane::Memo);
    EXPECT_EQ(fModel.Document(), nullptr);
}

TEST_F(MainWindowModelTest, WhatThePanesTellIsRoutedToTheWindow) {
    const auto path = fLogs.WriteLog(ThreeHundredLines());
    fModel.Load(path);
    ASSERT_TRUE(fLarge.IsOpen());
    EXPECT_TRUE(fLargePane.Polling);
    fLarge.SetViewport(40, 10, 0, 0);
    const int linesChanges = fWindow.LinesChanges;
    ASSERT_TRUE(PollUntil([&] { return !fLarge.Indexing(); }));
    EXPECT_EQ(fWindow.LinesChanges, linesChanges + 1)
        << "the index done: the Go to Line range is known";
    EXPECT_EQ(fModel.Lines().Known, 301U);

    // A find that found: its row (the seventh on screen) is kept clear of
    // the find dialog; one that did not: said so.
    fModel.Find({u"line 7"}, false);
    ASSERT_TRUE(PollUntil([&] { return fWindow.KeptClear.size() == 1; }));
    EXPECT_EQ(fWindow.KeptClear[0].Pane, EPane::Large);
    EXPECT_EQ(fWindow.KeptClear[0].Top, 6);
    EXPECT_EQ(fWindow.KeptClear[0].Bottom, 7);
    fModel.Find({u"no such line"}, false);
    ASSERT_TRUE(PollUntil([&] { return !fWindow.NotFound.empty(); }));
    EXPECT_EQ(fWindow.NotFound, (std::vector<std::u16string>{u"no such line"}));
    EXPECT_EQ(fWindow.KeptClear.size(), 1U);

    // In the filter ("line 1", "line 10" to "line 19", ...) "line 15" is
    // the seventh row.
    fModel.Filter({u"line 1"}, false);
    fFilter.SetViewport(40, kFilterFirstRowY + 10, 0, 0);
    ASSERT_TRUE(PollUntil([&] { return !fFilter.Filtering(); }));
    fModel.Find({u"line 15"}, false);
    ASSERT_TRUE(PollUntil([&] { return fWindow.KeptClear.size() == 2; }));
    EXPECT_EQ(fWindow.KeptClear[1].Pane, EPane::Filter);
    EXPECT_EQ(fWindow.KeptClear[1].Top, kFilterFirstRowY + 6);
    EXPECT_EQ(fWindow.KeptClear[1].Bottom, kFilterFirstRowY + 7);

    // Enter: the filter is left at that line, shown at the top of the log.
    EXPECT_TRUE(fFilter.Key(EViewKey::Enter, false, false));
    EXPECT_FALSE(fModel.Filtered());
    EXPECT_EQ(fWindow.Shown, EPane::Large);
    EXPECT_EQ(fWindow.Focused_, EPane::Large);
    ASSERT_TRUE(PollUntil([&] { return !fLarge.WaitingForLine(); }));
    EXPECT_EQ(fLarge.VisibleRows().front(), u"line 15");

    // Esc: the filter is left, the log shown as it was, with the focus.
    fModel.Filter({u"line 2"}, false);
    EXPECT_EQ(fWindow.Focused_, EPane::Filter);
    EXPECT_TRUE(fFilter.Key(EViewKey::Escape, false, false));
    EXPECT_FALSE(fModel.Filtered());
    EXPECT_EQ(fWindow.Shown, EPane::Large);
    EXPECT_EQ(fWindow.Focused_, EPane::Large);
    EXPECT_EQ(fLarge.VisibleRows().front(), u"line 15");
    EXPECT_TRUE(fLargePane.Posted.empty() && fFilterPane.Posted.empty()) << "nothing went wrong";
}

TEST_F(MainWindowModelTest, AChangeOnDiskAPaneSeesIsPostedAndThrownWhenTheStepRuns) {
    const struct {
        const char* Name;
        bool Filter;
    } cases[] = {{"the large view", false}, {"the filter over the memo", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto path =
            fLogs.WriteLog(c.Filter ? ByteString("one\ntwo\nthree") : ThreeHundredLines());
        fModel.Load(path);
        TFakePane& pane = c.Filter ? fFilterPane : fLargePane;
        if (c.Filter) {
            fModel.Filter({u"o"}, false);
        }
        ASSERT_TRUE(fModel.Filtered() == c.Filter && fLarge.IsOpen() == !c.Filter);
        test::ChangeOnDisk(path, 5);
        // The pane's look at the file sees the change; the window hears of
        // it only in the step it runs after the event.
        for (int i = 0; i < 2000 && pane.Posted.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            fLarge.Poll();
            fFilter.Poll();
        }
        ASSERT_EQ(pane.Posted.size(), 1U);
        EXPECT_FALSE(fFilter.IsOpen() || fLarge.IsOpen()) << "the pane has closed already";
        EXPECT_NE(fModel.Document(), nullptr);
        // The other pane may have seen the same change and posted the same
        // report before the first one ran: it is told once.
        const std::function<void()> again = pane.Posted.front();
        try {
            pane.RunPosted();
            ADD_FAILURE() << "no error";
        } catch (const Exception& Error) {
            EXPECT_EQ(Utf16FromUtf8(Error.what()),
                      ChangedMessage(Utf16FromUtf8(DisplayName(path))));
        }
        EXPECT_NO_THROW(again()) << "one change, told twice";
        pane.Posted.clear();
        EXPECT_FALSE(fModel.Filtered());
        EXPECT_EQ(fWindow.Shown, EPane::Memo);
        EXPECT_EQ(fModel.Document(), nullptr);
        EXPECT_TRUE(fWindow.Memo.empty());
    }
}

TEST_F(MainWindowModelTest, AnErrorAnsweringAPaneIsPostedNotThrownThroughIt) {
    fModel.Load(fLogs.WriteLog("one\ntwo\nfour"));
    fModel.Filter({u"four"}, false);
    ASSERT_TRUE(PollUntil([&] { return !fFilter.Filtering(); }));
    // Enter leaves the filter for line 3 of the memo, whose text fails.
    fWindow.MemoTextFails = true;
    EXPECT_NO_THROW(fFilter.Key(EViewKey::Enter, false, false));
    EXPECT_FALSE(fModel.Filtered());
    ASSERT_EQ(fFilterPane.Posted.size(), 1U);
    try {
        fFilterPane.RunPosted();
        ADD_FAILURE() << "no error";
    } catch (const Exception& Error) {
        EXPECT_STREQ(Error.what(), "the memo's text cannot be read");
    }
}

TEST_F(MainWindowModelTest, GoToLineSelectsTheMemosLineAtTheTop) {
    fModel.Load(fLogs.WriteLog("one\ntwo\n\nfour\n"));
    EXPECT_EQ(fModel.Lines().Known, 5U);
    const struct {
        std::uint64_t Line;
        std::size_t First;
        std::size_t Last;
    } cases[] = {
        {1, 0, 3},
        {2, 4, 7},
        {3, 8, 8},
        {4, 9, 13},
        {5, 14, 14},
        // Past the last line: the last; before the first: the first.
        {6, 14, 14},
        {0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        fWindow.Focused_.reset();
        fModel.GoToLine(c.Line);
        EXPECT_EQ(fWindow.Selection, (std::pair{c.First, c.Last}));
        EXPECT_TRUE(fWindow.SelectedAtTop);
        EXPECT_EQ(fWindow.Focused_, EPane::Memo);
    }
}

// A log of times of day alone over midnight, with a continuation line.
const char kMidnightMemo[] = "23:59:58.000 INFO start\n"
                             "    at continuation\n"
                             "23:59:59.500 WARN two\n"
                             "00:00:01.250 ERROR three\n"
                             "00:00:03.000 INFO four\n";

TEST_F(MainWindowModelTest, GoToATimeInTheMemoSelectsTheFirstEntryAtOrAfterIt) {
    fModel.Load(fLogs.WriteLog(kMidnightMemo));
    ASSERT_EQ(fModel.Shown(), EPane::Memo);
    // Times of day alone: the notice says the days are counted.
    EXPECT_NE(fModel.Notice().find(UnsaidDateNotice()), std::u16string::npos);
    const std::u16string memo = fWindow.Memo;
    const struct {
        const char16_t* Entered;
        const char16_t* Line; // the line selected, at the top
    } cases[] = {
        {u"23:59:59", u"23:59:59.500 WARN two"},
        {u"23:59", u"23:59:58.000 INFO start"},
        // The log starts after 00:00 on its first day: the next day's.
        {u"00:00:01", u"00:00:01.250 ERROR three"},
        {u"00:00:01.250", u"00:00:01.250 ERROR three"},
        {u"00:00:01.251", u"00:00:03.000 INFO four"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8FromUtf16(c.Entered));
        fWindow.Focused_.reset();
        ASSERT_TRUE(fModel.GoToEntered(c.Entered));
        EXPECT_EQ(memo.substr(fWindow.Selection.first,
                              fWindow.Selection.second - fWindow.Selection.first),
                  c.Line);
        EXPECT_TRUE(fWindow.SelectedAtTop);
        EXPECT_EQ(fWindow.Focused_, EPane::Memo);
    }
    // The badge: the caret line's time, and the time from the mark above.
    fModel.GoToEntered(u"00:00:01");
    EXPECT_EQ(fModel.MemoBadge(), u"00:00:01.250 (day 2)");
    fWindow.Marks = {0, 4};
    EXPECT_EQ(fModel.MemoBadge(), u"00:00:01.250 (day 2), +00:00:03.250 from the mark");
    fWindow.Marks = {2};
    EXPECT_EQ(fModel.MemoBadge(), u"00:00:01.250 (day 2), +00:00:01.750 from the mark");
    // A caret on a line without a time: no time.
    fWindow.Selection = {26, 26};
    EXPECT_EQ(fModel.MemoBadge(), u"");
    // Outside the log: where it begins and ends, the selection kept.
    fWindow.Selection = {0, 0};
    for (const char16_t* outside : {u"00:00:04", u"23:50"}) {
        SCOPED_TRACE(Utf8FromUtf16(outside));
        fModel.GoToEntered(outside);
        EXPECT_EQ(fModel.MemoBadge(), TimeOutsideLogText(u"23:59:58.000", u"00:00:03.000 (day 2)"));
        EXPECT_EQ(fWindow.Selection, (std::pair<std::size_t, std::size_t>{0, 0}));
    }
    // The caret moves: its line's time in place of what was said.
    fWindow.Marks = {0};
    fWindow.Selection = {50, 50};
    fModel.MemoCaretMoved();
    EXPECT_EQ(fModel.MemoBadge(), u"23:59:59.500, +00:00:01.500 from the mark");
    // Neither a line nor a time.
    EXPECT_FALSE(fModel.GoToEntered(u"noon"));
    EXPECT_FALSE(fModel.GoToEntered(u"99"));
}

TEST_F(MainWindowModelTest, TheNoticeSaysOnceWhatTheLogsTimesLeaveUnsaid) {
    const struct {
        const char* Plain;
        std::u16string Notice;
    } cases[] = {
        {"Dec 14 08:00:00 host sshd[12]: accepted\nDec 14 08:00:01 host cron[3]: run\n",
         UnsaidYearNotice(CurrentLocalYear())},
        {"08:00:00.000 INFO a\n08:00:01.000 INFO b\n", UnsaidDateNotice()},
        {"2026-12-14 08:00:00 INFO a\n2026-12-14 08:00:01 INFO b\n", u""},
        {"no time here\n", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Plain);
        fModel.Load(fLogs.WriteLog(c.Plain));
        EXPECT_EQ(fModel.Notice(), c.Notice);
    }
}

TEST(MainWindowModelLines, TheTimeEnteredIsWhatAUserTypes) {
    EXPECT_TRUE(TMainWindowModel::TimeEntered(u"14:32"));
    EXPECT_TRUE(TMainWindowModel::TimeEntered(u"2026-12-14 14:32:05.120"));
    EXPECT_TRUE(TMainWindowModel::TimeEntered(u"2026-12-14"));
    EXPECT_FALSE(TMainWindowModel::TimeEntered(u"14"));
    EXPECT_FALSE(TMainWindowModel::TimeEntered(u"14:32\u00e9"));
    EXPECT_FALSE(TMainWindowModel::TimeEntered(std::u16string(100, u'1')));
}

TEST_F(MainWindowModelTest, GoToATimeInTheLargeViewWaitsForTheTimesAndShowsTheHeadAtTheTop) {
    // 300 lines a second apart from 23:59:00 on: over midnight at line 61.
    ByteString plain;
    for (int i = 0; i < 300; ++i) {
        const int second = (86340 + i) % 86400;
        char line[64];
        std::snprintf(line, sizeof line, "%02d:%02d:%02d.000 INFO line %d\n", second / 3600,
                      second / 60 % 60, second % 60, i + 1);
        plain += line;
    }
    testing_seam::HoldLevelPass(true);
    fModel.Load(fLogs.WriteLog(plain));
    ASSERT_EQ(fModel.Shown(), EPane::Large);
    EXPECT_NE(fModel.Notice().find(UnsaidDateNotice()), std::u16string::npos);
    ASSERT_TRUE(PollUntil([&] { return !fLarge.Indexing(); }));
    fModel.GoToTime(*TMainWindowModel::TimeEntered(u"00:01:00"));
    // The times are not recorded yet: it waits, and Esc would cancel it.
    EXPECT_TRUE(fLarge.WaitingForTime());
    EXPECT_NE(fLarge.ProgressBadge().find(EscCancelsText()), std::u16string::npos);
    testing_seam::HoldLevelPass(false);
    ASSERT_TRUE(PollUntil([&] { return !fLarge.WaitingForTime(); }));
    // The head line selected whole, at the top.
    const std::uint64_t head = plain.find("00:01:00.000");
    EXPECT_EQ(fLarge.TopParagraph(), head);
    EXPECT_EQ(*fLarge.SelectedText(), u"00:01:00.000 INFO line 121");
    EXPECT_EQ(fLarge.FindBadge(), u"00:01:00.000 (day 2)");
    EXPECT_EQ(fWindow.Focused_, EPane::Large);
    fLarge.Marks().Set(std::vector<std::uint64_t>{0}, true);
    EXPECT_EQ(fLarge.FindBadge(), u"00:01:00.000 (day 2), +00:02:00.000 from the mark");
    // After the end: where the log begins and ends; the view stays.
    fModel.GoToTime(*TMainWindowModel::TimeEntered(u"00:05"));
    EXPECT_EQ(*fLarge.SelectedText(), u"00:01:00.000 INFO line 121");
    EXPECT_EQ(fLarge.FindBadge(), TimeOutsideLogText(u"23:59:00.000", u"00:03:59.000 (day 2)"));
    // The caret moves: its line's time in place of what was said.
    fLarge.Key(EViewKey::Down, false, false);
    EXPECT_EQ(fLarge.FindBadge(), u"00:01:01.000 (day 2), +00:02:01.000 from the mark");
    // A time on the log's scale, as the timeline gives it.
    fModel.GoToTime(TLogTime{kMicrosPerDay + 150 * kMicrosPerSecond, false});
    EXPECT_EQ(*fLarge.SelectedText(), u"00:02:30.000 INFO line 211");
    // The buckets the timeline reads are complete.
    ASSERT_TRUE(fLarge.TimeBuckets());
    EXPECT_TRUE(fLarge.TimeBuckets()->Complete());
}

// A build without regular expressions refuses one with a message, and still
// finds a whole word.
TEST(MainWindowModelMatchers, WithoutRegularExpressionsAWholeWordIsStillFound) {
    try {
        MakeNeedleOnlyMatcher({u"a.c", false, false, true});
        ADD_FAILURE() << "a regular expression was taken";
    } catch (const Exception& Error) {
        EXPECT_EQ(Error.what(), Utf8FromUtf16(RegexUnavailableMessage()));
    }
    const std::u16string text = u"cat concat cat_ Cat";
    const auto word = MakeNeedleOnlyMatcher({u"cat", false, true, false});
    const TMatchWindow whole{0, text.size(), text.size()};
    const std::optional<TTextSpan> first = word->FindFirst(text, whole);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->First, 0U);
    const std::optional<TTextSpan> last = word->FindLast(text, whole);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->First, 16U);
    const auto exact = MakeNeedleOnlyMatcher({u"cat", true, false, false});
    EXPECT_EQ(exact->FindFirst(text, {1, text.size(), text.size()})->First, 7U);
}

TEST(MainWindowModelLines, TheLineEnteredIsDigitsWithinTheRange) {
    using TRange = TMainWindowModel::TLineRange;
    const struct {
        std::u16string Text;
        TRange Range;
        std::optional<std::uint64_t> Line;
    } cases[] = {
        {u"1", {4, 1}, 1},
        {u"4", {4, 1}, 4},
        {u"5", {4, 1}, std::nullopt},
        {u"0", {4, 1}, std::nullopt},
        {u"", {4, 1}, std::nullopt},
        {u"2a", {4, 1}, std::nullopt},
        {u"-1", {4, 1}, std::nullopt},
        {u"007", {std::nullopt, 10}, 7},
        // While the index counts, up to the most a log of its size holds.
        {u"11", {std::nullopt, 10}, std::nullopt},
        {u"18446744073709551615", {std::nullopt, ~std::uint64_t{0}}, ~std::uint64_t{0}},
        {u"18446744073709551616", {std::nullopt, ~std::uint64_t{0}}, std::nullopt},
        {u"99999999999999999999", {std::nullopt, ~std::uint64_t{0}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8FromUtf16(c.Text));
        EXPECT_EQ(TMainWindowModel::LineEntered(c.Text, c.Range), c.Line);
    }
    EXPECT_EQ(GoToLineLabel(std::nullopt), u"&Line number or time:");
    EXPECT_EQ(GoToLineLabel(120), u"&Line number (1 to 120) or time:");
}

// The memo's timeline counts the log as it was decrypted: an edit of the
// memo moves none of its entries; a click shows the line of the time asked
// for; the large view has no times until its pass gives them.
TEST_F(MainWindowModelTest, TheMemosTimelineIgnoresEditsAndAClickShowsTheLineOfItsTime) {
    EXPECT_EQ(fModel.TimelineBuckets(), nullptr);
    fModel.Load(fLogs.WriteLog("2026-12-14 09:00:00 INFO start\n"
                               "2026-12-14 09:00:05 ERROR failed\n"
                               "  at Worker.run\n"
                               "2026-12-14 09:00:09 WARN slow\n"));
    // The user deletes the error and types lines of their own.
    fWindow.Memo = u"2026-12-14 09:00:00 INFO start\n2026-12-14 10:00:00 ERROR typed\n"
                   u"2026-12-14 10:00:01 ERROR typed\n";
    fModel.MemoTextChanged();
    const TTimeBuckets* const buckets = fModel.TimelineBuckets();
    ASSERT_NE(buckets, nullptr);
    EXPECT_TRUE(buckets->Complete());
    std::uint64_t errors = 0;
    std::uint64_t entries = 0;
    std::int64_t latest = 0;
    for (const TTimeBucket& bucket : buckets->Snapshot()) {
        errors += bucket.Errors;
        entries += bucket.Entries();
        latest = bucket.Entries() != 0 ? std::max(latest, bucket.Max) : latest;
    }
    EXPECT_EQ(errors, 1U);
    EXPECT_EQ(entries, 3U);
    EXPECT_EQ(fModel.TimelineBuckets(), buckets);
    // 09:00:09, the latest time.
    EXPECT_EQ(latest % kMicrosPerDay, (9 * 3600 + 9) * kMicrosPerSecond);
    EXPECT_EQ(fModel.TimelineScreen({1, 2}), std::pair(std::uint64_t{1}, std::uint64_t{2}));

    fWindow.Memo = u"a\nb\nc\nd\n";
    fModel.ShowTimelineTime(latest - 2 * kMicrosPerSecond);
    EXPECT_EQ(fWindow.Selection, std::pair(std::size_t{6}, std::size_t{7}));
    EXPECT_TRUE(fWindow.SelectedAtTop);

    // View empties it; a large log's are those its background pass fills.
    fModel.Clear();
    EXPECT_EQ(fModel.TimelineBuckets(), nullptr);
    fModel.Load(fLogs.WriteLog(ThreeHundredLines()));
    ASSERT_TRUE(fLarge.IsOpen());
    ASSERT_NE(fLarge.TimeBuckets(), nullptr);
    EXPECT_EQ(fModel.TimelineBuckets(), fLarge.TimeBuckets().get());
    fLarge.SetViewport(100, 50, 1, 0);
    EXPECT_EQ(fModel.TimelineScreen({7, 7}), fLarge.ScreenBytes());
    EXPECT_EQ(fModel.TimelineScreen({7, 7})->first, 0U);
}

} // namespace
} // namespace vortelle
