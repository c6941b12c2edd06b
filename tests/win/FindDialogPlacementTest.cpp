// The main window's Find dialog in the edit control, the large view and the
// filtered view: it is kept clear of the match just selected (put over the
// match, F3 finds the match again), and Find Next, its Up and Down boxes, F3,
// Esc and Cancel do what the system's Find dialog does.

#include "crypto/CryptBase.h"
#include "crypto/Encryption.h"
#include "sysutil/Settings.h"
#include "tests/support/TempDir.h"
#include "win/uMain.h"

#include <gtest/gtest.h>

#include <dlgs.h>
#include <windowsx.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace vortelle {
namespace {

const ByteString kPassphrase = "find dialog test pass phrase";
constexpr wchar_t kNeedle[] = L"line 00150";

// "line 00000" to "line <Count - 1>", CR LF after each.
ByteString NumberedLines(int Count) {
    ByteString text;
    for (int i = 0; i < Count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %05d\r\n", i);
        text += line;
    }
    return text;
}

enum class EShownIn { Memo, Large, Filter };

struct TCase {
    const char* Name;
    EShownIn ShownIn;
    // Lines of the log: the memo takes up to 25,000.
    int Lines;
};

void PrintTo(const TCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class WinFindDialogPlacementTest : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override {
        const std::filesystem::path settings =
            fDir.Write("vortelle.conf", "[Decryption]\nDefaultPassphrase=" + kPassphrase + "\n");
        testing_seam::SetSettingsSearchPaths({settings});
        fForm = std::make_unique<TfrmMain>(GetModuleHandleW(nullptr));
        ShowWindow(fForm->Handle(), SW_SHOW);
        Pump();
    }
    void TearDown() override {
        fForm.reset();
        Pump();
        testing_seam::ClearSettingsSearchPaths();
    }

    // The window's own message loop, its keys and dialogs included.
    void Pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (fForm == nullptr || !fForm->PreTranslateMessage(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    bool WaitFor(const std::function<bool()>& Condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Condition()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            Pump();
            Sleep(2);
        }
        Pump();
        return true;
    }

    // The rows of the match selected, in screen coordinates, the width of
    // the control that shows it.
    std::optional<RECT> MatchOnScreen() {
        HWND area = nullptr;
        std::optional<std::pair<int, int>> rows;
        switch (GetParam().ShownIn) {
        case EShownIn::Memo: {
            area = fForm->memLog;
            DWORD start = 0;
            DWORD end = 0;
            SendMessageW(area, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                         reinterpret_cast<LPARAM>(&end));
            const LRESULT place = SendMessageW(area, EM_POSFROMCHAR, start, 0);
            if (place != -1 && end > start) {
                // One row of the edit's font.
                rows = {GET_Y_LPARAM(place), GET_Y_LPARAM(place) + 8};
            }
            break;
        }
        case EShownIn::Large:
            area = fForm->lvwLog->Handle();
            if (const auto span = fForm->Model().Large().CaretRowSpan()) {
                rows = {static_cast<int>(span->first), static_cast<int>(span->second)};
            }
            break;
        case EShownIn::Filter:
            area = fForm->fvwFilter->Handle();
            rows = fForm->Model().FilterView().CurrentRowSpan();
            break;
        }
        if (!rows) {
            return std::nullopt;
        }
        RECT client{};
        GetClientRect(area, &client);
        RECT match{client.left, rows->first, client.right, rows->second};
        MapWindowPoints(area, nullptr, reinterpret_cast<POINT*>(&match), 2);
        return match;
    }

    bool Searching() {
        return fForm->Model().Large().Finding() || fForm->Model().FilterView().Finding();
    }

    // Loads a log of the case's lines and, for the filtered view, filters it
    // to lines 100 to 199.
    void LoadTheCase() {
        const TCase& shown = GetParam();
        fForm->LoadFile(fDir.Write("find.log", EncryptData(NumberedLines(shown.Lines), kPassphrase,
                                                           ByteString(), "SHA1")));
        ASSERT_TRUE(WaitFor([&] { return !fForm->Model().Large().Indexing(); }));
        ASSERT_EQ(fForm->Model().Shown(),
                  shown.ShownIn == EShownIn::Memo ? EPane::Memo : EPane::Large);
        if (shown.ShownIn == EShownIn::Filter) {
            fForm->Model().Filter({u"line 001", true, false, false}, false);
            ASSERT_TRUE(WaitFor([&] { return !fForm->Model().FilterView().Filtering(); }));
            ASSERT_EQ(fForm->Model().FilterView().Count(), 100u);
        }
    }

    // The badge of the pane's last find: "Match n of m".
    std::u16string FindBadge() {
        switch (GetParam().ShownIn) {
        case EShownIn::Memo:
            return fForm->Model().MemoBadge();
        case EShownIn::Large:
            return fForm->Model().Large().FindBadge();
        case EShownIn::Filter:
            return fForm->Model().FilterView().FindBadge();
        }
        return {};
    }
    HWND PaneWindow() {
        switch (GetParam().ShownIn) {
        case EShownIn::Memo:
            return fForm->memLog;
        case EShownIn::Large:
            return fForm->lvwLog->Handle();
        case EShownIn::Filter:
            return fForm->fvwFilter->Handle();
        }
        return nullptr;
    }

    test::TTempDir fDir;
    std::unique_ptr<TfrmMain> fForm;
};

TEST_P(WinFindDialogPlacementTest, TheFindDialogMovesOffTheMatchF3SelectsAgain) {
    ASSERT_NO_FATAL_FAILURE(LoadTheCase());

    // The first find, from the dialog's Find Next.
    fForm->ShowFind();
    HWND dialog = fForm->dlgFind;
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextW(dialog, edt1, kNeedle);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(WaitFor([&] { return !Searching(); }));
    std::optional<RECT> match = MatchOnScreen();
    ASSERT_TRUE(match.has_value()) << "the match is not on screen";

    // The dialog put over the match; F3 finds it again (wrapping around).
    RECT frame{};
    GetWindowRect(dialog, &frame);
    SetWindowPos(dialog, nullptr, match->left + 20, match->top - (frame.bottom - frame.top) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(dialog, &frame);
    RECT overlap{};
    ASSERT_TRUE(IntersectRect(&overlap, &frame, &*match));
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_F3, 0);
    Pump();
    ASSERT_TRUE(WaitFor([&] { return !Searching(); }));

    match = MatchOnScreen();
    ASSERT_TRUE(match.has_value()) << "the match is not on screen";
    GetWindowRect(dialog, &frame);
    EXPECT_FALSE(IntersectRect(&overlap, &frame, &*match))
        << "the dialog (" << frame.left << ", " << frame.top << ")-(" << frame.right << ", "
        << frame.bottom << ") covers the match (" << match->left << ", " << match->top << ")-("
        << match->right << ", " << match->bottom << ")";
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor));
    EXPECT_GE(frame.top, monitor.rcWork.top);
    EXPECT_LE(frame.bottom, monitor.rcWork.bottom);
}

// Find Next waits for a text, finds down unless Up is checked and leaves the
// dialog open; F3 finds forward while the dialog has the focus and after Esc
// has hidden it, with the dialog's text; Cancel stops a find still running.
TEST_P(WinFindDialogPlacementTest, FindNextGoesUpOrDownF3FindsAgainCancelStopsTheFind) {
    ASSERT_NO_FATAL_FAILURE(LoadTheCase());
    fForm->ShowFind();
    HWND dialog = fForm->dlgFind;
    ASSERT_NE(dialog, nullptr);
    HWND findNext = GetDlgItem(dialog, IDOK);
    EXPECT_FALSE(IsWindowEnabled(findNext));
    EXPECT_EQ(IsDlgButtonChecked(dialog, rad2), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, rad1), BST_UNCHECKED);
    // Lines 150 to 159.
    SetDlgItemTextW(dialog, edt1, L"line 0015");
    EXPECT_TRUE(IsWindowEnabled(findNext));

    const auto findNextGives = [&](const std::u16string& Badge) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(WaitFor([&] { return !Searching() && FindBadge() == Badge; }))
            << std::string(FindBadge().begin(), FindBadge().end());
        EXPECT_TRUE(IsWindowVisible(dialog));
    };
    findNextGives(u"Match 1 of 10");
    findNextGives(u"Match 2 of 10");
    CheckRadioButton(dialog, rad1, rad2, rad1);
    findNextGives(u"Match 1 of 10");

    // The keys go through the window's message loop, as typed.
    const auto press = [&](HWND Window, WPARAM Key) {
        PostMessageW(Window, WM_KEYDOWN, Key, 0);
        Pump();
    };
    press(GetDlgItem(dialog, edt1), VK_F3);
    EXPECT_TRUE(WaitFor([&] { return !Searching() && FindBadge() == u"Match 2 of 10"; }))
        << std::string(FindBadge().begin(), FindBadge().end());
    press(GetDlgItem(dialog, edt1), VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(dialog));
    press(PaneWindow(), VK_F3);
    EXPECT_TRUE(WaitFor([&] { return !Searching() && FindBadge() == u"Match 3 of 10"; }))
        << std::string(FindBadge().begin(), FindBadge().end());
    EXPECT_FALSE(IsWindowVisible(dialog));

    // The large view finds in the background (the others a match this near
    // at once): Cancel ends the find.
    fForm->ShowFind();
    ASSERT_EQ(fForm->dlgFind, dialog);
    EXPECT_TRUE(IsWindowVisible(dialog));
    if (GetParam().ShownIn == EShownIn::Large) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(Searching());
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(Searching());
    EXPECT_FALSE(IsWindowVisible(dialog));
}

INSTANTIATE_TEST_SUITE_P(Panes, WinFindDialogPlacementTest,
                         ::testing::Values(TCase{"Memo", EShownIn::Memo, 200},
                                           TCase{"LargeView", EShownIn::Large, 30000},
                                           TCase{"FilteredView", EShownIn::Filter, 30000}),
                         [](const ::testing::TestParamInfo<TCase>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
} // namespace vortelle
