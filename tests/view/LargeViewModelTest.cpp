#include "view/LargeViewModel.h"

#include "crypto/CryptBase.h"
#include "logcore/LogIndexer.h"
#include "sysutil/Settings.h"
#include "tests/logcore/LogFixture.h"
#include "tests/view/ChangeOnDisk.h"
#include "tests/view/FixedShaper.h"
#include "view/ViewTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

using test::ChangeOnDisk;
using test::TFixedShaper;
using test::TLogFolder;

// The window's side, recorded.
class TRecordingHost final : public TLargeViewHost {
public:
    void Redraw(bool /*Now*/) override { ++Redraws; }
    void BarChanged() override { ++BarChanges; }
    void PutOnClipboard(std::u16string_view Text) override { Clipboard = Text; }
    void Post(std::function<void()> Step) override { Posted.push_back(std::move(Step)); }
    void SetPolling(bool On) override { Polling = On; }
    void FindEnded(bool Found, const std::u16string& Needle) override {
        Finds.push_back({Found, Needle});
    }
    void IndexDone() override { ++Indexed; }
    void RepeatedBlocksFound() override { ++Repeats; }
    void LogChanged(const std::string& FileName) override { Changed.push_back(FileName); }

    // Runs what was posted, as the window does after the event.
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
    int Redraws = 0;
    int BarChanges = 0;
    std::u16string Clipboard;
    std::deque<std::function<void()>> Posted;
    bool Polling = false;
    std::vector<TFind> Finds;
    int Indexed = 0;
    int Repeats = 0;
    std::vector<std::string> Changed;
};

// Forty short lines, then one that wraps in four rows of the ten-unit text
// area: "alpha " "beta " "gamma " "delta".
ByteString FortyLinesAndALongOne() {
    ByteString plain;
    for (int i = 1; i <= 40; ++i) {
        plain += "line " + std::to_string(i) + "\n";
    }
    plain += "alpha beta gamma delta";
    return plain;
}

class LargeViewModelTest : public ::testing::Test {
protected:
    void TearDown() override {
        testing_seam::HoldIndexing(false);
        testing_seam::HoldLevelPass(false);
    }
    // The index and the level pass after it are done.
    bool Settled() const { return !fModel.Indexing() && !fModel.RecordingLevels(); }
    // Opens Plain in a view twelve units wide (a text area of ten between
    // margins of one) and five rows high.
    void Open(const ByteString& Plain, int CodePage = 1252,
              std::uint64_t SegmentBytes = kSegmentBytes) {
        fPath = fLogs.WriteLog(Plain);
        fModel.SetViewport(12, 5, 1, 0);
        fModel.Open(
            std::make_shared<TLogDocument>(std::make_unique<TFile>(fPath, TFileSharing::Exclusive),
                                           CodePage, test::kLogPassphrase, SegmentBytes));
    }
    // Polls the model, as its timer does, until Done holds (at most 10 s).
    template <class F> bool PollUntil(F&& Done) {
        for (int i = 0; i < 2000 && !Done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            fModel.Poll();
            fHost.RunPosted();
        }
        return Done();
    }
    void Press(EViewKey Key, bool Shift = false, bool Control = false) {
        EXPECT_TRUE(fModel.Key(Key, Shift, Control));
    }
    std::uint64_t ParagraphOfLine(int Line) const {
        std::uint64_t start = 0;
        for (int i = 1; i < Line; ++i) {
            start += ("line " + std::to_string(i) + "\n").size();
        }
        return start;
    }
    std::u16string Selected() const { return *fModel.SelectedText(); }

    TLogFolder fLogs;
    std::filesystem::path fPath;
    TRecordingHost fHost;
    TFixedShaper fShaper;
    TLargeViewModel fModel{fHost, fShaper};
};

TEST_F(LargeViewModelTest, KeysMoveTheCaretAndTheRowsAndSelectWithShift) {
    Open(FortyLinesAndALongOne());
    EXPECT_TRUE(fHost.Polling);
    EXPECT_EQ(fModel.VisibleRows(),
              (std::vector<std::u16string>{u"line 1", u"line 2", u"line 3", u"line 4", u"line 5"}));

    Press(EViewKey::Down, true);
    Press(EViewKey::Down, true);
    EXPECT_EQ(Selected(), u"line 1\nline 2\n");
    Press(EViewKey::End);
    EXPECT_EQ(fModel.Caret(), (TTextPos{ParagraphOfLine(3), 6}));
    EXPECT_FALSE(fModel.HasSelection());

    // A page is the rows on screen less one; the caret goes along.
    Press(EViewKey::PageDown);
    EXPECT_EQ(fModel.TopParagraph(), ParagraphOfLine(5));
    EXPECT_EQ(fModel.Caret().Paragraph, ParagraphOfLine(7));

    // The wrapped line: End stops before the blank its row breaks at, Home
    // goes to the row's start, Up and Down keep the caret's x.
    Press(EViewKey::End, false, true);
    const std::uint64_t longLine = ParagraphOfLine(41);
    EXPECT_EQ(fModel.Caret(), (TTextPos{longLine, 22}));
    EXPECT_EQ(fModel.VisibleRows().back(), u"delta");
    Press(EViewKey::Up);
    EXPECT_EQ(fModel.Caret(), (TTextPos{longLine, 11 + 5}));
    Press(EViewKey::Up);
    Press(EViewKey::End);
    EXPECT_EQ(fModel.Caret(), (TTextPos{longLine, 10}));
    Press(EViewKey::Home, true);
    EXPECT_EQ(fModel.Anchor(), (TTextPos{longLine, 10}));
    EXPECT_EQ(fModel.Caret(), (TTextPos{longLine, 6}));
    EXPECT_EQ(Selected(), u"beta");

    Press(EViewKey::Home, false, true);
    EXPECT_EQ(fModel.Caret(), (TTextPos{0, 0}));
    EXPECT_EQ(fModel.TopParagraph(), 0U);
    // Nothing to stop: Esc goes on to the window's owner.
    EXPECT_FALSE(fModel.Key(EViewKey::Escape, false, false));
}

TEST_F(LargeViewModelTest, CaretMovesAndHitsNeverSplitASurrogatePair) {
    // U+1F600 in a UTF-8 log: one character, two UTF-16 units.
    Open("a\xF0\x9F\x98\x80"
         "b",
         65001);
    ASSERT_EQ(fModel.VisibleRows(), (std::vector<std::u16string>{u"a\U0001F600b"}));
    Press(EViewKey::Right);
    EXPECT_EQ(fModel.Caret().Column, 1);
    Press(EViewKey::Right, true);
    EXPECT_EQ(fModel.Caret().Column, 3);
    EXPECT_EQ(Selected(), u"\U0001F600");
    Press(EViewKey::Left);
    EXPECT_EQ(fModel.Caret().Column, 1);
    // A click between the halves puts the caret before the character.
    fModel.Press(1 + 2, 0.2, false);
    EXPECT_EQ(fModel.Caret().Column, 1);
}

TEST_F(LargeViewModelTest, DoubleClickSelectsAWordAndADragExtendsByWords) {
    Open("ab cd_2, e\nnext line");
    // Row 0 at y 0; the text starts after a margin of one.
    fModel.DoubleClick(1 + 4, 0.2);
    EXPECT_EQ(Selected(), u"cd_2");
    fModel.Drag(1 + 9, 0.2);
    EXPECT_EQ(Selected(), u"cd_2, e");
    fModel.Drag(1 + 1, 0.2);
    EXPECT_EQ(Selected(), u"ab cd_2");
    fModel.Release();
    fModel.Drag(1 + 9, 0.2);
    EXPECT_EQ(Selected(), u"ab cd_2");

    // A press puts the caret; Shift with it extends.
    fModel.Press(1 + 2, 0.2, false);
    fModel.Press(1 + 4, 1.2, true);
    EXPECT_EQ(Selected(), u" cd_2, e\nnext");

    // Ctrl+Left and Ctrl+Right go from word start to word start, across the
    // line's end.
    fModel.Press(1, 0.2, false);
    for (const std::ptrdiff_t start : {3, 7, 9, 10}) {
        Press(EViewKey::Right, false, true);
        EXPECT_EQ(fModel.Caret().Column, start);
    }
    Press(EViewKey::Right, false, true);
    EXPECT_EQ(fModel.Caret(), (TTextPos{11, 0}));
    Press(EViewKey::Left, false, true);
    EXPECT_EQ(fModel.Caret(), (TTextPos{0, 10}));
    Press(EViewKey::Left, false, true);
    EXPECT_EQ(fModel.Caret(), (TTextPos{0, 9}));
}

TEST_F(LargeViewModelTest, CopyPutsTheSelectionOnTheClipboardWithinItsLimit) {
    Open(FortyLinesAndALongOne());
    Press(EViewKey::Down, true);
    Press(EViewKey::Copy);
    EXPECT_EQ(fHost.Clipboard, u"line 1\n");

    Press(EViewKey::SelectAll);
    fModel.Copy();
    std::u16string all;
    for (const char c : FortyLinesAndALongOne()) {
        all.push_back(static_cast<char16_t>(c));
    }
    EXPECT_EQ(fHost.Clipboard, all);

    fHost.Clipboard.clear();
    fModel.SetCopyLimit(10);
    try {
        fModel.Copy();
        ADD_FAILURE() << "copied past the limit";
    } catch (const Exception& Error) {
        EXPECT_STREQ(Error.what(),
                     "The selection is too large to copy: at most 10 bytes of the log "
                     "can be copied at a time");
    }
    EXPECT_TRUE(fHost.Clipboard.empty());
    EXPECT_EQ(CopyLimitMessage(TLargeViewModel::kCopyLimit),
              u"The selection is too large to copy: at most 16 MiB of the log can be copied at a "
              u"time");
}

TEST_F(LargeViewModelTest, FindWrapsAroundAndNumbersItsMatch) {
    Open(FortyLinesAndALongOne());
    ASSERT_TRUE(PollUntil([&] { return !fModel.Indexing(); }));
    EXPECT_EQ(fHost.Indexed, 1);
    EXPECT_EQ(fModel.LineCount(), 41U);

    // From line 10 on, "line 4" is found in line 40, then past the end in
    // line 4.
    fModel.SetSelection({ParagraphOfLine(10), 0}, {ParagraphOfLine(10), 0});
    fModel.Find({u"line 4"}, false);
    ASSERT_TRUE(PollUntil([&] { return fHost.Finds.size() == 1; }));
    EXPECT_TRUE(fHost.Finds[0].Found);
    EXPECT_EQ(Selected(), u"line 4");
    EXPECT_EQ(fModel.Anchor(), (TTextPos{ParagraphOfLine(40), 0}));
    ASSERT_TRUE(PollUntil([&] { return fModel.FindBadge() == u"Match 2 of 2"; }))
        << std::string(fModel.FindBadge().begin(), fModel.FindBadge().end());

    fModel.Find({u"line 4"}, false);
    ASSERT_TRUE(PollUntil([&] { return fHost.Finds.size() == 2; }));
    EXPECT_EQ(fModel.Anchor(), (TTextPos{ParagraphOfLine(4), 0}));
    EXPECT_TRUE(PollUntil([&] {
        return fModel.FindBadge() == u"Passed the end; continued from the start. Match 1 of 2";
    }));

    // Backward from line 4: past the start to line 40.
    fModel.Find({u"line 4"}, true);
    ASSERT_TRUE(PollUntil([&] { return fHost.Finds.size() == 3; }));
    EXPECT_EQ(fModel.Anchor(), (TTextPos{ParagraphOfLine(40), 0}));
    EXPECT_TRUE(PollUntil([&] {
        return fModel.FindBadge() == u"Passed the start; continued from the end. Match 2 of 2";
    }));

    fModel.Find({u"no such text"}, false);
    ASSERT_TRUE(PollUntil([&] { return fHost.Finds.size() == 4; }));
    EXPECT_FALSE(fHost.Finds[3].Found);
    EXPECT_EQ(fHost.Finds[3].Needle, u"no such text");
    EXPECT_EQ(Selected(), u"line 4");
}

TEST_F(LargeViewModelTest, GoToLineWaitsForTheIndexAndEscStopsTheWait) {
    // Until the index has counted up to the line, the line is waited for.
    testing_seam::HoldIndexing(true);
    Open(FortyLinesAndALongOne());
    fModel.GoToLine(12);
    EXPECT_TRUE(fModel.WaitingForLine());
    EXPECT_NE(fModel.ProgressBadge().find(u"(Esc cancels)"), std::u16string::npos);
    EXPECT_TRUE(fModel.Key(EViewKey::Escape, false, false));
    EXPECT_FALSE(fModel.WaitingForLine());

    fModel.GoToLine(12);
    testing_seam::HoldIndexing(false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.WaitingForLine(); }));
    EXPECT_EQ(fModel.TopParagraph(), ParagraphOfLine(12));
    EXPECT_EQ(Selected(), u"line 12");
    // Past the last line: the last.
    fModel.GoToLine(1000);
    EXPECT_EQ(Selected(), u"alpha beta gamma delta");
}

TEST_F(LargeViewModelTest, EscIsThePanesOnlyWhileSomethingRunsAndEnterNever) {
    testing_seam::HoldIndexing(true);
    Open(FortyLinesAndALongOne());
    EXPECT_TRUE(fModel.Wants(EViewKey::Down));
    EXPECT_FALSE(fModel.Wants(EViewKey::Enter));
    EXPECT_FALSE(fModel.Key(EViewKey::Enter, false, false));

    // A go to line waiting for the index: Esc is the pane's, and its badge
    // says so; the find has nothing to say yet.
    fModel.GoToLine(12);
    EXPECT_TRUE(fModel.Wants(EViewKey::Escape));
    EXPECT_EQ(fModel.Badges(), (std::vector<std::u16string>{fModel.ProgressBadge()}));
    EXPECT_NE(fModel.Badges()[0].find(EscCancelsText()), std::u16string::npos);
    EXPECT_TRUE(fModel.Key(EViewKey::Escape, false, false));
    EXPECT_FALSE(fModel.Wants(EViewKey::Escape));
    EXPECT_FALSE(fModel.Wants(EViewKey::Enter));

    // Done: the progress badge goes, the find's badge stays under it.
    testing_seam::HoldIndexing(false);
    fModel.Find({u"line 4"}, false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.Indexing() && !fModel.Counting(); }));
    EXPECT_FALSE(fModel.Wants(EViewKey::Escape));
    EXPECT_EQ(fModel.Badges(), (std::vector<std::u16string>{u"Match 1 of 2"}));
}

// A service log: an error with a stack trace, a warning, a fatal entry.
const char* const kLevelLines[] = {
    "2024-05-01 12:00:00,000 INFO  [main] start", "2024-05-01 12:00:01,000 ERROR [main] failed",
    "java.lang.IllegalStateException: bad",       "\tat a.B.c(B.java:1)",
    "2024-05-01 12:00:02,000 WARN  [main] slow",  "2024-05-01 12:00:03,000 DEBUG [main] detail",
    "2024-05-01 12:00:04,000 FATAL [main] down",  "2024-05-01 12:00:05,000 INFO  [main] end",
};

ByteString LevelLog() {
    ByteString plain;
    for (const char* line : kLevelLines) {
        plain += std::string(line) + "\n";
    }
    return plain;
}

std::u16string Widened(std::string_view Text) {
    return {Text.begin(), Text.end()};
}

TEST_F(LargeViewModelTest, F8GoesFromErrorToErrorAndCtrlF8FromWarningToWarningWrappingAtBothEnds) {
    struct TStep {
        const char* Name;
        bool Shift;
        bool Control;
        int Line; // index into kLevelLines of the head selected
        bool Wrapped;
        // The line at the top: the head's, or the one that shows the log's
        // end (its empty last row) at the bottom of the five rows.
        int Top;
    };
    const TStep steps[] = {
        {"F8 from the start", false, false, 1, false, 1},
        {"F8 on to the fatal entry", false, false, 6, false, 4},
        {"F8 past the end", false, false, 1, true, 1},
        {"Shift+F8 past the start", true, false, 6, true, 4},
        {"Shift+F8 back", true, false, 1, false, 1},
        {"Ctrl+F8 to the warning", false, true, 4, false, 4},
        {"Ctrl+F8 on", false, true, 6, false, 4},
        {"Ctrl+F8 past the end", false, true, 1, true, 1},
        {"Ctrl+Shift+F8 past the start", true, true, 6, true, 4},
        {"Ctrl+Shift+F8 back", true, true, 4, false, 4},
    };
    const auto lineStart = [](int Line) {
        std::uint64_t start = 0;
        for (int i = 0; i < Line; ++i) {
            start += std::string_view(kLevelLines[i]).size() + 1;
        }
        return start;
    };
    enum class EWhen { Settled, IndexWaits, LevelsWait };
    for (const EWhen when : {EWhen::Settled, EWhen::IndexWaits, EWhen::LevelsWait}) {
        SCOPED_TRACE(when == EWhen::Settled      ? "after the index and its levels"
                     : when == EWhen::IndexWaits ? "while the index waits"
                                                 : "while the level pass waits");
        testing_seam::HoldIndexing(when == EWhen::IndexWaits);
        testing_seam::HoldLevelPass(when == EWhen::LevelsWait);
        Open(LevelLog());
        fModel.SetViewport(200, 5, 1, 0);
        if (when == EWhen::Settled) {
            ASSERT_TRUE(PollUntil([&] { return Settled(); }));
        } else if (when == EWhen::LevelsWait) {
            ASSERT_TRUE(PollUntil([&] { return !fModel.Indexing(); }));
            // The level pass shows no progress of its own.
            EXPECT_TRUE(fModel.RecordingLevels());
            EXPECT_EQ(fModel.ProgressBadge(), u"");
        }
        for (const TStep& step : steps) {
            SCOPED_TRACE(step.Name);
            Press(EViewKey::NextError, step.Shift, step.Control);
            if (fModel.WaitingForLevel()) {
                // Before the levels are known there the jump waits, and says
                // Esc cancels it.
                EXPECT_NE(when, EWhen::Settled);
                EXPECT_NE(fModel.ProgressBadge().find(EscCancelsText()), std::u16string::npos);
                testing_seam::HoldIndexing(false);
                testing_seam::HoldLevelPass(false);
                ASSERT_TRUE(PollUntil([&] { return !fModel.WaitingForLevel(); }));
            }
            EXPECT_EQ(Selected(), Widened(kLevelLines[step.Line]));
            EXPECT_EQ(fModel.TopParagraph(), lineStart(step.Top));
            EXPECT_EQ(fModel.FindBadge(), step.Wrapped ? WrapText(step.Shift) : u"");
        }
    }
}

TEST_F(LargeViewModelTest, AFindWhileTheLevelPassRunsDoesNotWaitForIt) {
    testing_seam::HoldLevelPass(true);
    Open(LevelLog());
    ASSERT_TRUE(PollUntil([&] { return !fModel.Indexing(); }));
    ASSERT_TRUE(fModel.RecordingLevels());
    fModel.Find({u"FATAL"}, false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.Finding() && !fModel.Counting(); }));
    EXPECT_EQ(fModel.FindBadge(), MatchNumberText(1, 1));
    EXPECT_TRUE(fModel.RecordingLevels());
    testing_seam::HoldLevelPass(false);
    ASSERT_TRUE(PollUntil([&] { return Settled(); }));
}

TEST_F(LargeViewModelTest, AJumpThatWaitsForTheIndexIsCancelledByEsc) {
    testing_seam::HoldIndexing(true);
    Open(LevelLog());
    Press(EViewKey::NextError);
    EXPECT_TRUE(fModel.WaitingForLevel());
    EXPECT_TRUE(fModel.Wants(EViewKey::Escape));
    Press(EViewKey::Escape);
    EXPECT_FALSE(fModel.WaitingForLevel());
    // Back from the end: the entries before the caret are not all known yet.
    Press(EViewKey::End, false, true);
    Press(EViewKey::NextError, true);
    EXPECT_TRUE(fModel.WaitingForLevel());
    testing_seam::HoldIndexing(false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.WaitingForLevel(); }));
    EXPECT_EQ(Selected(), Widened(kLevelLines[6]));
}

TEST_F(LargeViewModelTest, F8InALogWithoutErrorsSaysSo) {
    Open("2024-05-01 12:00:00,000 INFO  [main] start\n2024-05-01 12:00:01,000 WARN  [main] x\n");
    ASSERT_TRUE(PollUntil([&] { return Settled(); }));
    Press(EViewKey::NextError);
    EXPECT_EQ(fModel.FindBadge(), u"No error found");
    EXPECT_FALSE(fModel.HasSelection());
    Press(EViewKey::NextError, false, true);
    EXPECT_EQ(Selected(), u"2024-05-01 12:00:01,000 WARN  [main] x");
    Open("2024-05-01 12:00:00,000 INFO  [main] start\n");
    ASSERT_TRUE(PollUntil([&] { return Settled(); }));
    Press(EViewKey::NextError, true, true);
    EXPECT_EQ(fModel.FindBadge(), u"No warning found");
}

TEST_F(LargeViewModelTest, RowsOfAStackTraceThatStartsAboveTheScreenHaveItsHeadsLevel) {
    ByteString plain = "2024-05-01 12:00:00,000 INFO  [main] start\n"
                       "2024-05-01 12:00:01,000 ERROR [main] failed\n"
                       "java.lang.IllegalStateException: bad\n";
    for (int i = 0; i < 20; ++i) {
        plain += "\tat a.B.c(B.java:" + std::to_string(i) + ")\n";
    }
    plain += "2024-05-01 12:00:02,000 DEBUG [main] detail\n  more detail\n";
    const auto levels = [&] {
        std::vector<ELevel> shown;
        for (const TPaintRow& row : fModel.PaintRows(false)) {
            shown.push_back(row.Level);
        }
        return shown;
    };
    using enum ELevel;
    const std::vector<ELevel> screen{Error, Error, Error, Debug, Debug};
    // Before the index: its head is found above the screen.
    testing_seam::HoldIndexing(true);
    Open(plain);
    fModel.SetViewport(200, 5, 1, 0);
    EXPECT_EQ(levels(), (std::vector<ELevel>{Info, Error, Error, Error, Error}));
    fModel.ScrollRows(20);
    EXPECT_EQ(levels(), screen);
    // A look-back too short to reach the head gives no level ...
    fModel.SetLookBack({4, 64 * 1024});
    EXPECT_EQ(levels(), (std::vector<ELevel>{None, None, None, Debug, Debug}));
    // ... until the level pass after the index has got there.
    testing_seam::HoldIndexing(false);
    ASSERT_TRUE(PollUntil([&] { return Settled(); }));
    EXPECT_EQ(levels(), screen);
}

// The rules' colour runs of each row on screen, over the row's columns.
std::vector<std::vector<TColourRun>> ScreenColours(TLargeViewModel& Model) {
    std::vector<std::vector<TColourRun>> colours;
    for (const TPaintRow& row : Model.PaintRows(false)) {
        colours.push_back(row.Colours);
    }
    return colours;
}

std::shared_ptr<const THighlightRules> Rules(const std::vector<THighlightRuleLine>& Lines) {
    std::vector<TRefusedRule> refused;
    auto rules = std::make_shared<const THighlightRules>(
        Lines,
        [](const TFindWhat& What) {
            return std::shared_ptr<const TTextMatcher>(
                MakeNeedleMatcher(What.Needle, What.MatchCase, What.WholeWord));
        },
        refused);
    EXPECT_TRUE(refused.empty());
    return rules;
}

constexpr TRgb kRuleRed{0xC6, 0x28, 0x28};
constexpr TRgb kRuleBlue{0x15, 0x65, 0xC0};

TEST_F(LargeViewModelTest, RowsOnScreenCarryTheRulesColoursOverTheirOwnColumns) {
    fModel.SetHighlightRules(
        Rules({{"Across", "red: ta ga"}, {"Two", "blue line: line 2"}, {"Alpha", "red: ALPHA"}}));
    // "line 1" "line 2" and the long line's rows "alpha " "beta " "gamma "
    // "delta" at columns 0, 6, 11 and 17 of its paragraph.
    Open("line 1\nline 2\nalpha beta gamma delta");
    using TRuns = std::vector<TColourRun>;
    EXPECT_EQ(ScreenColours(fModel), (std::vector<TRuns>{{},
                                                         {{0, 6, kRuleBlue}},
                                                         {{0, 5, kRuleRed}},
                                                         {{8, 11, kRuleRed}},
                                                         {{11, 13, kRuleRed}}}));
    // Scrolled to the paragraph's second row, its rows on screen are
    // coloured as before.
    fModel.SetViewport(12, 3, 1, 0);
    fModel.ScrollRows(3);
    ASSERT_EQ(fModel.VisibleRows().front(), u"beta ");
    EXPECT_EQ(ScreenColours(fModel),
              (std::vector<TRuns>{{{8, 11, kRuleRed}}, {{11, 13, kRuleRed}}, {}}));
    fModel.SetHighlightRules(nullptr);
    EXPECT_EQ(ScreenColours(fModel), (std::vector<TRuns>{{}, {}, {}}));
}

// A line longer than the segment is cut into paragraphs: a match across the
// cut is coloured on both sides, also when the piece before it is above the
// screen, and the piece after it below.
TEST_F(LargeViewModelTest, AMatchAcrossTheCutOfALongLineIsColouredOnBothSides) {
    fModel.SetHighlightRules(Rules({{"Pay", "red: PAYMENT"}, {"End", "blue: end"}}));
    // Pieces of 16 bytes [0, 16) [16, 32) [32, 48), each two rows of ten,
    // and [48, 50); PAYMENT at 13 to 20, "end" at 46 to 49.
    const ByteString plain = "0123456789abcPAYMENT_ghijklmnopqrstuvwxyz01234end_\nok";
    ASSERT_EQ(plain.substr(13, 7), "PAYMENT");
    ASSERT_EQ(plain.substr(46, 3), "end");
    fPath = fLogs.WriteLog(plain);
    fModel.SetViewport(12, 3, 1, 0);
    fModel.Open(std::make_shared<TLogDocument>(
        std::make_unique<TFile>(fPath, TFileSharing::Exclusive), 1252, test::kLogPassphrase, 16));
    using TRuns = std::vector<TColourRun>;
    EXPECT_EQ(ScreenColours(fModel),
              (std::vector<TRuns>{{}, {{13, 16, kRuleRed}}, {{0, 4, kRuleRed}}}));
    fModel.ScrollRows(2);
    EXPECT_EQ(ScreenColours(fModel), (std::vector<TRuns>{{{0, 4, kRuleRed}}, {}, {}}));
    fModel.ScrollRows(3);
    EXPECT_EQ(ScreenColours(fModel),
              (std::vector<TRuns>{{{14, 16, kRuleBlue}}, {{0, 1, kRuleBlue}}, {}}));
}

// The paragraphs on screen that are drawn marked, top to bottom.
std::vector<std::uint64_t> MarkedParagraphs(TLargeViewModel& Model) {
    std::vector<std::uint64_t> marked;
    for (const TPaintRow& row : Model.PaintRows(false)) {
        if (row.Marked && (marked.empty() || marked.back() != row.Row.Laid->Start())) {
            marked.push_back(row.Row.Laid->Start());
        }
    }
    return marked;
}

TEST_F(LargeViewModelTest, MarkTogglesTheLinesOfTheSelectionAtTheirStarts) {
    // Line 2 is 60 bytes, cut into paragraphs of 16: a mark on any of its
    // pieces is one mark, at its start, and every piece is drawn marked.
    const std::string longLine(60, 'x');
    Open("line 1\n" + longLine + "\nline 3\nline 4\r\nline 5\rline 6", 1252, 16);
    const std::uint64_t l2 = 7;
    const std::uint64_t l3 = l2 + longLine.size() + 1;
    const std::uint64_t l4 = l3 + 7;
    const std::uint64_t l5 = l4 + 8;
    const std::uint64_t l6 = l5 + 7;
    // The long line's second and third pieces.
    const std::uint64_t p2b = fModel.Document()->NextBoundary(l2 + 1);
    const std::uint64_t p2c = fModel.Document()->NextBoundary(p2b + 1);
    ASSERT_LT(p2c, l3);
    struct TCase {
        const char* Name;
        TTextPos Anchor;
        TTextPos Caret;
        std::vector<std::uint64_t> Marks;
    };
    const TCase cases[] = {
        {"the caret's line", {0, 3}, {0, 3}, {0}},
        {"the caret on a long line's third piece", {p2c, 2}, {p2c, 2}, {0, l2}},
        {"again, on its second: unmarked", {p2b, 0}, {p2b, 0}, {0}},
        {"lines 3 to 5 (CR LF, lone CR), up to line 6's start, which is left out",
         {l3, 2},
         {l6, 0},
         {0, l3, l4, l5}},
        {"lines 4 and 5 again, all marked: unmarked", {l5, 3}, {l4, 1}, {0, l3}},
        {"lines 1 to 3, some unmarked: all marked", {0, 0}, {l3, 1}, {0, l2, l3}},
        {"the same backwards: all unmarked", {l3, 1}, {0, 0}, {}},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Name);
        fModel.SetSelection(each.Anchor, each.Caret);
        EXPECT_TRUE(fModel.Key(EViewKey::Mark, false, false));
        EXPECT_EQ(fModel.Marks().Keys(), each.Marks);
    }
    // Drawn: the long line's pieces (its second is at the top), not line 1.
    fModel.SetSelection({l2, 0}, {l2, 0});
    EXPECT_TRUE(fModel.Key(EViewKey::Mark, false, false));
    fModel.ScrollToStart();
    for (int i = 0; i < 10 && fModel.TopParagraph() != p2b; ++i) {
        fModel.ScrollRows(1);
    }
    ASSERT_EQ(fModel.TopParagraph(), p2b);
    std::vector<std::uint64_t> pieces;
    for (const TPaintRow& row : fModel.PaintRows(false)) {
        if (row.Row.Laid->Start() < l3 &&
            (pieces.empty() || pieces.back() != row.Row.Laid->Start())) {
            pieces.push_back(row.Row.Laid->Start());
        }
    }
    ASSERT_GE(pieces.size(), 2U);
    EXPECT_EQ(MarkedParagraphs(fModel), pieces);
    fModel.ScrollToStart();
    EXPECT_EQ(MarkedParagraphs(fModel), (std::vector<std::uint64_t>{l2, p2b}));
    // The marks go with the log.
    fModel.Close();
    EXPECT_TRUE(fModel.Marks().Empty());
}

TEST_F(LargeViewModelTest, F2GoesFromMarkToMarkWrappingAtBothEndsAndSaysWhenThereIsNone) {
    Open(FortyLinesAndALongOne());
    fModel.Key(EViewKey::NextMark, false, false);
    EXPECT_EQ(fModel.FindBadge(), NoMarkText());
    const std::uint64_t longLine = ParagraphOfLine(41);
    for (const std::uint64_t line : {ParagraphOfLine(3), ParagraphOfLine(20), longLine}) {
        fModel.SetSelection({line, 0}, {line, 0});
        fModel.Key(EViewKey::Mark, false, false);
    }
    fModel.SetSelection({ParagraphOfLine(10), 2}, {ParagraphOfLine(10), 2});
    struct TStep {
        const char* Name;
        bool Backward;
        std::uint64_t Line;
        bool Wrapped;
    };
    // The long line is the last: the top stops a screen before the end.
    const std::uint64_t lastTop = ParagraphOfLine(40);
    const TStep steps[] = {
        {"F2 from line 10", false, ParagraphOfLine(20), false},
        {"F2 to the long line", false, longLine, false},
        {"F2 past the end", false, ParagraphOfLine(3), true},
        {"Shift+F2 past the start", true, longLine, true},
        {"Shift+F2 back", true, ParagraphOfLine(20), false},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        EXPECT_TRUE(fModel.Key(EViewKey::NextMark, step.Backward, false));
        // The line selected whole, at the top.
        EXPECT_EQ(fModel.Anchor(), (TTextPos{step.Line, 0}));
        EXPECT_EQ(fModel.TopParagraph(), std::min(step.Line, lastTop));
        EXPECT_EQ(fModel.FindBadge(), step.Wrapped ? WrapText(step.Backward) : u"");
    }
    EXPECT_EQ(Selected(), u"line 20");
}

TEST_F(LargeViewModelTest, CopyMarkedPutsTheMarkedLinesWithTheirNumbersOnceTheIndexCountsThem) {
    testing_seam::HoldIndexing(true);
    Open(FortyLinesAndALongOne() + "\r\nlast");
    fModel.Key(EViewKey::CopyMarked, false, false);
    EXPECT_EQ(fModel.FindBadge(), NoMarkText());
    for (const int line : {41, 2, 39}) {
        fModel.SetSelection({ParagraphOfLine(line), 1}, {ParagraphOfLine(line), 1});
        fModel.Key(EViewKey::Mark, false, false);
    }
    fModel.SetSelection({fModel.Document()->LastParagraphStart(), 0},
                        {fModel.Document()->LastParagraphStart(), 0});
    fModel.Key(EViewKey::Mark, false, false);
    // The numbers wait for the index; Esc gives up the wait.
    fModel.Key(EViewKey::CopyMarked, false, false);
    EXPECT_TRUE(fModel.WaitingToCopy());
    EXPECT_NE(fModel.ProgressBadge().find(EscCancelsText()), std::u16string::npos);
    EXPECT_TRUE(fModel.Key(EViewKey::Escape, false, false));
    EXPECT_FALSE(fModel.WaitingToCopy());
    fModel.Key(EViewKey::CopyMarked, false, false);
    testing_seam::HoldIndexing(false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.WaitingToCopy(); }));
    EXPECT_EQ(fHost.Clipboard, u"2: line 2\n39: line 39\n41: alpha beta gamma delta\n42: last");
    // Within the copy limit only: at once, or from the timer once the index
    // is done, as the error of a step posted to the window.
    fModel.SetCopyLimit(20);
    fHost.Clipboard.clear();
    EXPECT_THROW(fModel.Key(EViewKey::CopyMarked, false, false), Exception);
    EXPECT_TRUE(fHost.Clipboard.empty());
    testing_seam::HoldIndexing(true);
    Open(FortyLinesAndALongOne());
    // Lines 1, 2 and 41: more than 20 bytes, each selection within them.
    fModel.SetSelection({0, 0}, {ParagraphOfLine(3), 0});
    fModel.Key(EViewKey::Mark, false, false);
    fModel.SetSelection({ParagraphOfLine(41), 0}, {ParagraphOfLine(41), 0});
    fModel.Key(EViewKey::Mark, false, false);
    fModel.Key(EViewKey::CopyMarked, false, false);
    testing_seam::HoldIndexing(false);
    for (int i = 0; i < 2000 && fModel.WaitingToCopy(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fModel.Poll();
    }
    ASSERT_FALSE(fModel.WaitingToCopy());
    ASSERT_FALSE(fHost.Posted.empty());
    auto step = std::move(fHost.Posted.front());
    fHost.Posted.pop_front();
    EXPECT_THROW(step(), Exception);
    EXPECT_TRUE(fHost.Clipboard.empty());
}

TEST_F(LargeViewModelTest, WheelAndScrollBarMoveTheRows) {
    Open(FortyLinesAndALongOne());
    fModel.Wheel(-120, 3);
    EXPECT_EQ(fModel.TopParagraph(), ParagraphOfLine(4));
    // Half notches add up.
    fModel.Wheel(60, 3);
    EXPECT_EQ(fModel.TopParagraph(), ParagraphOfLine(4));
    fModel.Wheel(60, 3);
    EXPECT_EQ(fModel.TopParagraph(), 0U);
    // A wheel set to pages scrolls a page.
    fModel.Wheel(-120, -1);
    EXPECT_EQ(fModel.TopParagraph(), ParagraphOfLine(5));

    fModel.BarAction(EBarAction::ToEnd);
    EXPECT_EQ(fModel.BarValue(), fModel.BarMaximum());
    EXPECT_EQ(fModel.VisibleRows().back(), u"delta");
    fModel.BarAction(EBarAction::RowUp);
    EXPECT_EQ(fModel.VisibleRows().back(), u"gamma ");
    fModel.BarMoved(0);
    EXPECT_EQ(fModel.TopParagraph(), 0U);
    const int middle = fModel.BarMaximum() / 2;
    fModel.BarMoved(middle);
    EXPECT_EQ(fModel.BarValue(), middle) << "the bar stays where it was put";
    EXPECT_GT(fModel.TopParagraph(), 0U);
}

TEST_F(LargeViewModelTest, RowsThatStartInTheBottomMarginAreNotShown) {
    Open(FortyLinesAndALongOne());
    // Margins of one around a text area of five rows: the sixth row would
    // start in the bottom margin.
    fModel.SetViewport(12, 7, 1, 1);
    const std::vector<std::u16string> rows = fModel.VisibleRows();
    ASSERT_EQ(rows.size(), 5U);
    EXPECT_EQ(rows.front(), u"line 1");
    EXPECT_EQ(rows.back(), u"line 5");
    EXPECT_EQ(fModel.PaintRows(true).size(), 5U);
}

TEST_F(LargeViewModelTest, AReadErrorAnywhereClosesTheViewAndIsToldOnce) {
    Open(FortyLinesAndALongOne());
#ifdef _WIN32
    // The log cannot shrink under the view: no read of it fails.
    EXPECT_THROW(std::filesystem::resize_file(fPath, 20), std::filesystem::filesystem_error);
#else
    std::filesystem::resize_file(fPath, 20);
    // The last paragraph is read where the file has ended.
    Press(EViewKey::End, false, true);
    fModel.ScrollToEnd();
    EXPECT_TRUE(fHost.Changed.empty()) << "told only once the event is over";
    fHost.RunPosted();
    ASSERT_EQ(fHost.Changed.size(), 1U);
    EXPECT_EQ(fHost.Changed[0], DisplayName(fPath));
    EXPECT_FALSE(fModel.IsOpen());
    EXPECT_FALSE(fHost.Polling);
    EXPECT_TRUE(fModel.VisibleRows().empty());
#endif

    // A report left over from one log never closes the next.
    Open(FortyLinesAndALongOne());
    const std::filesystem::path second = fPath;
    fModel.ScrollToEnd();
    fHost.Posted.push_back([] {});
    fHost.RunPosted();
    EXPECT_TRUE(fModel.IsOpen());
    // The background work's look at the file on disk is told the same way.
    const std::size_t told = fHost.Changed.size();
    ChangeOnDisk(second, 30);
    ASSERT_TRUE(PollUntil([&] { return fHost.Changed.size() == told + 1; }));
    EXPECT_EQ(fHost.Changed.back(), DisplayName(second));
    EXPECT_FALSE(fModel.IsOpen());
    EXPECT_FALSE(fHost.Polling);
}

// ---- The overview ruler ------------------------------------------------------

// Forty entries of the service log's shape: errors at lines 8 and 30, a
// warning at line 19, and "needle" at the start of lines 12 and 25 (lines of
// their own entry's level).
constexpr int kRulerErrors[] = {8, 30};
constexpr int kRulerWarning = 19;
constexpr int kRulerMatches[] = {12, 25};

std::string RulerLine(int Line) {
    if (Line == kRulerMatches[0] || Line == kRulerMatches[1]) {
        return "needle in line " + std::to_string(Line);
    }
    const char* const level = Line == kRulerErrors[0] || Line == kRulerErrors[1] ? "ERROR"
                              : Line == kRulerWarning                            ? "WARN "
                                                                                 : "INFO ";
    return "2024-05-01 12:00:" + std::string(Line < 10 ? "0" : "") + std::to_string(Line) +
           ",000 " + level + " [main] " + std::to_string(Line);
}

ByteString RulerLog() {
    ByteString plain;
    for (int line = 1; line <= 40; ++line) {
        plain += RulerLine(line) + "\n";
    }
    return plain;
}

std::uint64_t RulerLineStart(int Line) {
    std::uint64_t start = 0;
    for (int i = 1; i < Line; ++i) {
        start += RulerLine(i).size() + 1;
    }
    return start;
}

constexpr double kStrip = 200;

// The tick of Kind that stands for byte At, if any.
std::optional<TRulerTick> TickFor(const TRulerPicture& Picture, ETick Kind, std::uint64_t At) {
    for (const TRulerTick& tick : Picture.Ticks) {
        if (tick.Kind == Kind && tick.FirstUnit <= At && At < tick.EndUnit) {
            return tick;
        }
    }
    return std::nullopt;
}

std::size_t TicksOf(const TRulerPicture& Picture, ETick Kind) {
    return static_cast<std::size_t>(
        std::count_if(Picture.Ticks.begin(), Picture.Ticks.end(),
                      [Kind](const TRulerTick& Tick) { return Tick.Kind == Kind; }));
}

TEST_F(LargeViewModelTest,
       ARulersTickStandsWhereTheThumbStandsWithItsLineAtTheTopAndAPressGoesThere) {
    Open(RulerLog());
    fModel.SetViewport(200, 5, 1, 0);
    ASSERT_TRUE(PollUntil([&] { return Settled(); }));
    fModel.Find({u"needle"}, false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.Finding() && !fModel.Counting(); }));
    struct TCase {
        ETick Kind;
        int Line;
    };
    const TCase cases[] = {{ETick::Error, kRulerErrors[0]},
                           {ETick::Error, kRulerErrors[1]},
                           {ETick::Warning, kRulerWarning},
                           {ETick::Match, kRulerMatches[0]},
                           {ETick::Match, kRulerMatches[1]}};
    const TRulerPicture all = fModel.RulerPicture(kRulerWidth, kStrip);
    EXPECT_EQ(TicksOf(all, ETick::Error), 2U);
    EXPECT_EQ(TicksOf(all, ETick::Warning), 1U);
    EXPECT_EQ(TicksOf(all, ETick::Match), 2U);
    for (const TCase& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.Line));
        const std::uint64_t start = RulerLineStart(c.Line);
        fModel.ScrollToStart();
        const std::optional<TRulerTick> tick =
            TickFor(fModel.RulerPicture(kRulerWidth, kStrip), c.Kind, start);
        ASSERT_TRUE(tick);
        EXPECT_EQ(tick->FirstUnit, start) << "a tick stands for its line's start";
        // A press on the tick puts its line at the top.
        fModel.RulerPress(tick->Left + 1, tick->Top + tick->Height / 2, kStrip);
        EXPECT_EQ(fModel.TopParagraph(), start);
        // There the frame of the span on screen starts at the tick, as the
        // thumb does, and is a page of the bar's range and page tall.
        const TRulerPicture there = fModel.RulerPicture(kRulerWidth, kStrip);
        const double scale =
            kStrip / static_cast<double>(fModel.BarMaximum() + fModel.BarPageStep());
        EXPECT_DOUBLE_EQ(there.SpanTop, tick->Top);
        EXPECT_DOUBLE_EQ(there.SpanTop, fModel.BarValue() * scale);
        EXPECT_DOUBLE_EQ(there.SpanHeight, std::max(fModel.BarPageStep() * scale, kMinSpanHeight));
    }
}

TEST_F(LargeViewModelTest, APressBesideTheTicksCentresTheScreenThereAndADragFollowsPastASlack) {
    Open(RulerLog());
    fModel.SetViewport(200, 5, 1, 0);
    ASSERT_TRUE(PollUntil([&] { return Settled(); }));
    const TRulerBar bar{fModel.BarMaximum(), fModel.BarPageStep(), fModel.BarValue()};
    // Half way down: clear of every tick.
    const double y = kStrip / 2;
    ASSERT_FALSE(RulerTickAt(fModel.RulerPicture(kRulerWidth, kStrip), 2, y));
    fModel.RulerPress(2, y, kStrip);
    const int centred = RulerValueAt(bar, kStrip, y) - bar.PageStep / 2;
    EXPECT_EQ(fModel.BarValue(), centred);
    fModel.RulerDrag(y + 1, kStrip);
    EXPECT_EQ(fModel.BarValue(), centred) << "a press's shake is no drag";
    fModel.RulerDrag(y + 20, kStrip);
    EXPECT_EQ(fModel.BarValue(), RulerValueAt(bar, kStrip, y + 20) - bar.PageStep / 2);
    fModel.RulerDrag(-50, kStrip);
    EXPECT_EQ(fModel.BarValue(), 0);
    EXPECT_EQ(fModel.TopParagraph(), 0U);
}

TEST_F(LargeViewModelTest, TheRulersTicksFillInAsTheLevelPassAndTheCountFindThem) {
    testing_seam::HoldIndexing(true);
    testing_seam::HoldLevelPass(true);
    Open(RulerLog());
    const auto ticks = [&](ETick Kind) {
        return TicksOf(fModel.RulerPicture(kRulerWidth, kStrip), Kind);
    };
    fModel.Poll();
    EXPECT_TRUE(fModel.Indexing());
    EXPECT_EQ(ticks(ETick::Error) + ticks(ETick::Warning), 0U);
    testing_seam::HoldIndexing(false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.Indexing(); }));
    EXPECT_TRUE(fModel.RecordingLevels());
    EXPECT_EQ(ticks(ETick::Error) + ticks(ETick::Warning), 0U) << "the index records no levels";
    // A count runs while the level pass waits: its matches show first.
    fModel.Find({u"needle"}, false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.Finding() && !fModel.Counting(); }));
    EXPECT_EQ(ticks(ETick::Match), 2U);
    EXPECT_EQ(ticks(ETick::Error) + ticks(ETick::Warning), 0U);
    testing_seam::HoldLevelPass(false);
    ASSERT_TRUE(PollUntil([&] { return Settled(); }));
    EXPECT_EQ(ticks(ETick::Error), 2U);
    EXPECT_EQ(ticks(ETick::Warning), 1U);
    // Another find's matches replace the last one's; Esc on its count
    // leaves none rather than some.
    fModel.Find({u"line 25"}, false);
    ASSERT_TRUE(PollUntil([&] { return !fModel.Finding() && !fModel.Counting(); }));
    const TRulerPicture picture = fModel.RulerPicture(kRulerWidth, kStrip);
    EXPECT_EQ(TicksOf(picture, ETick::Match), 1U);
    EXPECT_TRUE(TickFor(picture, ETick::Match, RulerLineStart(25) + 10));
    // Marks as they are made and unmade.
    for (const int line : {3, 36}) {
        fModel.SetSelection({RulerLineStart(line), 1}, {RulerLineStart(line), 1});
        fModel.Key(EViewKey::Mark, false, false);
    }
    EXPECT_EQ(ticks(ETick::Mark), 2U);
    EXPECT_TRUE(TickFor(fModel.RulerPicture(kRulerWidth, kStrip), ETick::Mark, RulerLineStart(36)));
    fModel.Key(EViewKey::Mark, false, false);
    EXPECT_EQ(ticks(ETick::Mark), 1U);
    fModel.Close();
    EXPECT_TRUE(fModel.RulerPicture(kRulerWidth, kStrip).Ticks.empty());
    EXPECT_EQ(fModel.Ticks(), nullptr);
}

// The timeline's mark of the screen reads the rows' bytes; its click shows
// the line a byte is in at the top, selected whole.
TEST_F(LargeViewModelTest, TheTimelineSeesTheScreensBytesAndShowsTheLineOfAByte) {
    EXPECT_EQ(fModel.ScreenBytes(), std::nullopt);
    Open(FortyLinesAndALongOne());
    EXPECT_EQ(fModel.ScreenBytes(), std::pair(std::uint64_t{0}, ParagraphOfLine(5)));
    // A byte inside line 20.
    fModel.ShowLineAt(ParagraphOfLine(20) + 3);
    EXPECT_EQ(fModel.VisibleRows().front(), u"line 20");
    EXPECT_EQ(Selected(), u"line 20");
    EXPECT_EQ(fModel.ScreenBytes(), std::pair(ParagraphOfLine(20), ParagraphOfLine(24)));
    // Past the end: the last line.
    fModel.ShowLineAt(1u << 30);
    EXPECT_EQ(Selected(), u"alpha beta gamma delta");
}

} // namespace
} // namespace vortelle
