#include "view/MainWindowModel.h"

#include "crypto/CryptBase.h"
#include "sysutil/Settings.h"
#include "tests/logcore/LogFixture.h"
#include "tests/view/FixedShaper.h"
#include "view/ViewTexts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

using test::TFixedShaper;
using test::TLogFolder;

// The large view's and the filter's hosts: nothing to draw, posts run at once.
class TQuietLargeHost final : public TLargeViewHost {
public:
    void Redraw() override {}
    void RedrawNow() override {}
    void BarChanged() override {}
    void PutOnClipboard(std::u16string_view) override {}
    void Post(std::function<void()> Step) override { Step(); }
    void StartPolling() override {}
    void StopPolling() override {}
    void FindEnded(bool Found, const std::u16string&) override { Finds.push_back(Found); }
    void IndexDone() override {}
    void RepeatedBlocksFound() override {}
    void LogChanged(const std::string&) override {}
    std::vector<bool> Finds;
};

class TQuietFilterHost final : public TFilterViewHost {
public:
    void Redraw() override {}
    void BarChanged() override {}
    void PutOnClipboard(std::u16string_view) override {}
    void Post(std::function<void()> Step) override { Step(); }
    void StartPolling() override {}
    void StopPolling() override {}
    void FindEnded(bool, const std::u16string&) override {}
    void ChooseLine(std::uint64_t) override {}
    void AskToLeave() override {}
    void LogChanged() override {}
};

// The window: a memo that is a string, and which pane shows and has the
// focus.
class TFakeWindow final : public TMainWindowHost {
public:
    void ClearMemo() override { Memo.clear(); }
    void SetMemoText(std::u16string_view Text) override {
        if (Memo != Text) {
            Memo = Text;
            ++MemoSets;
        }
    }
    TWiped<std::u16string> MemoText() const override {
        return TWiped<std::u16string>(std::u16string(Memo));
    }
    std::pair<std::size_t, std::size_t> MemoSelection() const override { return Selection; }
    void SelectInMemo(std::size_t First, std::size_t Last) override { Selection = {First, Last}; }
    std::uint64_t MemoLines() const override {
        return 1 + static_cast<std::uint64_t>(std::count(Memo.begin(), Memo.end(), u'\n'));
    }
    void SelectMemoLine(std::uint64_t Line) override { MemoLine = Line; }
    void ForgetSelection() override {}
    void SetPaneShown(EPane Pane, bool Showing) override {
        if (Showing) {
            Shown = Pane;
        }
    }
    void Focus(EPane Pane) override { Focused_ = Pane; }
    bool Focused(EPane Pane) const override { return Focused_ == Pane; }
    void NoticeChanged() override {}
    void MemoBadgeChanged() override {}
    void StartMemoCount() override {}
    void StopMemoCount() override {}
    void SayNotFound(const std::u16string& Needle) override { NotFound.push_back(Needle); }

    std::u16string Memo;
    int MemoSets = 0;
    std::pair<std::size_t, std::size_t> Selection{0, 0};
    std::uint64_t MemoLine = 0;
    EPane Shown = EPane::Memo;
    std::optional<EPane> Focused_;
    std::vector<std::u16string> NotFound;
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
    void TearDown() override { testing_seam::ClearSettingsSearchPaths(); }

    template <class F> bool PollUntil(F&& Done) {
        for (int i = 0; i < 2000 && !Done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            fLarge.Poll();
            fFilter.Poll();
            fModel.PollMemoCount();
        }
        return Done();
    }

    TLogFolder fLogs;
    TFakeWindow fWindow;
    TQuietLargeHost fLargeHost;
    TQuietFilterHost fFilterHost;
    TFixedShaper fShaper;
    TLargeViewModel fLarge{fLargeHost, fShaper};
    TFilterViewModel fFilter{fFilterHost};
    TMainWindowModel fModel{fWindow, fLarge, fFilter,
                            [](const TFindWhat& What) {
                                return std::shared_ptr<const TTextMatcher>(
                                    MakeNeedleMatcher(What.Needle, What.MatchCase, What.WholeWord));
                            },
                            TMemoLimits{1000, 100, 1000}};
};

TEST_F(MainWindowModelTest, ALogGoesToTheMemoOrTheLargeViewWithTheFocus) {
    fModel.Load(fLogs.WriteLog("one\ntwo\nthree"));
    EXPECT_EQ(fWindow.Memo, u"one\ntwo\nthree");
    EXPECT_EQ(fWindow.Shown, EPane::Memo);
    EXPECT_EQ(fWindow.Focused_, EPane::Memo);
    EXPECT_TRUE(fModel.Notice().empty());
    // Loaded again unchanged, the memo keeps its text (and its place).
    fModel.Load(fLogs.WriteLog("one\ntwo\nthree"));
    EXPECT_EQ(fWindow.MemoSets, 1);

    fModel.Load(fLogs.WriteLog(ByteString(2000, 'x')));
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

TEST_F(MainWindowModelTest, FindInTheMemoWrapsAndCountsAndSaysWhatItCannotFind) {
    fModel.Load(fLogs.WriteLog("alpha beta\nbeta gamma\nalpha"));
    fWindow.Selection = {12, 12};
    fModel.Find({u"ALPHA"}, false);
    EXPECT_EQ(fWindow.Selection, (std::pair<std::size_t, std::size_t>{22, 27}));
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
    EXPECT_EQ(fWindow.MemoLine, 4U);
    EXPECT_EQ(fModel.Lines().Known, 4U);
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
    EXPECT_EQ(GoToLineLabel(std::nullopt), u"&Line number:");
    EXPECT_EQ(GoToLineLabel(120), u"&Line number (1 to 120):");
}

} // namespace
} // namespace vortelle
