#include "view/FilterViewModel.h"

#include "crypto/CryptBase.h"
#include "tests/logcore/LogFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

using test::TLogFolder;
using namespace std::chrono_literals;

class TRecordingHost final : public TFilterViewHost {
public:
    void Redraw() override {}
    void BarChanged() override {}
    void PutOnClipboard(std::u16string_view Text) override { Clipboard = Text; }
    void Post(std::function<void()> Step) override { Posted.push_back(std::move(Step)); }
    void StartPolling() override { Polling = true; }
    void StopPolling() override { Polling = false; }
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
    std::u16string Clipboard;
    std::deque<std::function<void()>> Posted;
    bool Polling = false;
    std::vector<TFind> Finds;
    std::vector<std::uint64_t> Chosen;
    int LeaveAsked = 0;
    int Changed = 0;
};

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
        // Rows 10 high from y 20, five of them.
        fModel.SetViewport(80, 20, 10, 10);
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

    TLogFolder fLogs;
    std::filesystem::path fPath;
    TRecordingHost fHost;
    // Every look at the clock is 10 ms later: a find's slice is two rows.
    std::chrono::steady_clock::time_point fNow;
    TFilterViewModel fModel{fHost, [this] { return fNow += 10ms; }};
};

TEST_F(FilterViewModelTest, RowsAreNumberedSelectedWholeAndCopiedWithTheirNumbers) {
    EXPECT_EQ(fModel.Count(), 15U);
    EXPECT_EQ(fModel.BadgeText(), u"Filter: 5 \u2014 15 lines (Esc shows all)");
    EXPECT_EQ(fModel.VisibleRows(),
              (std::vector<std::u16string>{u"5: line 5", u"15: line 15", u"25: line 25",
                                           u"35: line 35", u"45: line 45"}));
    EXPECT_TRUE(fModel.Key(EFilterKey::Down, true));
    EXPECT_TRUE(fModel.Key(EFilterKey::Copy, false));
    EXPECT_EQ(fHost.Clipboard, u"5: line 5\n15: line 15");

    // PgDn moves a page less one row; End goes to the last row, scrolling.
    fModel.Key(EFilterKey::PageDown, false);
    EXPECT_EQ(fModel.CurrentRow(), 5U);
    fModel.Key(EFilterKey::End, false);
    EXPECT_EQ(fModel.CurrentRow(), 14U);
    EXPECT_EQ(fModel.TopRow(), 10U);
    // A click at the third row on screen, Shift+click two rows on.
    fModel.Press(20 + 2 * 10 + 5, false);
    EXPECT_EQ(fModel.CurrentRow(), 12U);
    fModel.Press(20 + 4 * 10 + 5, true);
    EXPECT_EQ(Selected(), u"57: line 57\n58: line 58\n59: line 59");
    EXPECT_TRUE(fModel.Key(EFilterKey::Enter, false));
    EXPECT_EQ(fHost.Chosen, (std::vector<std::uint64_t>{59}));
    fModel.DoubleClick(20 + 5);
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
    EXPECT_TRUE(fModel.Key(EFilterKey::Escape, false));
    EXPECT_FALSE(fModel.Finding());
    EXPECT_EQ(fHost.LeaveAsked, 0);
    EXPECT_TRUE(fModel.Key(EFilterKey::Escape, false));
    EXPECT_EQ(fHost.LeaveAsked, 1);
}

TEST_F(FilterViewModelTest, AReadErrorStopsTheViewAndIsToldOnce) {
#ifdef _WIN32
    // A log the view holds open cannot shrink there: no read of it fails.
    EXPECT_THROW(std::filesystem::resize_file(fPath, 30), std::filesystem::filesystem_error);
    GTEST_SKIP() << "the log cannot shrink while it is shown";
#endif
    std::filesystem::resize_file(fPath, 30);
    // The rows at the end are read where the file has ended.
    fModel.Key(EFilterKey::End, false);
    EXPECT_TRUE(fModel.PaintRows().empty());
    EXPECT_EQ(fHost.Changed, 0) << "told once the event is over";
    fModel.PaintRows();
    fHost.RunPosted();
    EXPECT_EQ(fHost.Changed, 1);
    EXPECT_FALSE(fModel.IsOpen());
    EXPECT_FALSE(fHost.Polling);
}

} // namespace
} // namespace vortelle
