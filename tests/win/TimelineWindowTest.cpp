// The main window's Timeline window: Ctrl+T opens it, titled "Timeline",
// painting the log's entries by time; hovering names a bar in its status
// line, a click shows the bar's time in the edit control, the next View
// empties it, and Esc hides it.

#include "crypto/CryptBase.h"
#include "crypto/Encryption.h"
#include "logcore/LogTime.h"
#include "sysutil/Settings.h"
#include "tests/support/TempDir.h"
#include "tests/win/WindowDriver.h"
#include "win/uMain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace vortelle {
namespace {

const ByteString kPassphrase = "timeline window test pass phrase";

// Ten minutes of a service's log from 09:30: a head every two seconds, an
// error every tenth head.
ByteString TenMinutes() {
    ByteString plain;
    for (int second = 0; second < 600; second += 2) {
        char head[64];
        std::snprintf(head, sizeof head, "2026-12-14 09:%02d:%02d %s request\r\n", 30 + second / 60,
                      second % 60, second % 20 == 18 ? "ERROR" : "INFO");
        plain += head;
    }
    return plain;
}

class WinTimelineWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path settings =
            fDir.Write("vortelle.conf", "[Decryption]\nDefaultPassphrase=" + kPassphrase + "\n");
        testing_seam::SetSettingsSearchPaths({settings});
        fForm = std::make_unique<TfrmMain>(GetModuleHandleW(nullptr));
        ShowWindow(fForm->Handle(), SW_SHOW);
        SetForegroundWindow(fForm->Handle());
        Pump();
    }
    void TearDown() override {
        fForm.reset();
        Pump();
        testing_seam::ClearSettingsSearchPaths();
    }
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
    std::wstring Status() { return test::WindowText(fForm->dlgTimeline->Status()); }
    std::filesystem::path Log(const char* Name, const ByteString& Plain) {
        return fDir.Write(Name, EncryptData(Plain, kPassphrase, ByteString(), "SHA1"));
    }

    test::TTempDir fDir;
    std::unique_ptr<TfrmMain> fForm;
};

TEST_F(WinTimelineWindowTest, CtrlTPicturesTheLogAndAClickShowsTheTimeOfItsBar) {
    fForm->LoadFile(Log("ten.log", TenMinutes()));
    Pump();
    SetFocus(fForm->memLog);
    test::PressKeys({VK_CONTROL, 'T'});
    ASSERT_TRUE(WaitFor([&] {
        return fForm->dlgTimeline != nullptr && IsWindowVisible(fForm->dlgTimeline->Handle());
    }));
    EXPECT_EQ(test::WindowText(fForm->dlgTimeline->Handle()), L"Timeline");
    // Modeless: the main window takes input still.
    EXPECT_TRUE(IsWindowEnabled(fForm->Handle()));
    const TTimeline& timeline = fForm->dlgTimeline->Model().Timeline();
    ASSERT_FALSE(timeline.Empty());
    std::uint64_t entries = 0;
    std::uint64_t errors = 0;
    for (const TTimelineBar& bar : timeline.Bars()) {
        entries += bar.Entries();
        errors += bar.Errors;
    }
    EXPECT_EQ(entries, 300U);
    EXPECT_EQ(errors, 30U);
    EXPECT_EQ(Status().rfind(L"300 entries, a bar each ", 0), 0U) << Status();
    EXPECT_TRUE(fForm->dlgTimeline->Model().Picture().Screen.has_value());

    // The bar of 09:35:00: hovered, then clicked.
    ASSERT_EQ(300 * kMicrosPerSecond % timeline.Interval(), 0);
    const std::int64_t at = (std::int64_t{20801} * 86400 + 9 * 3600 + 35 * 60) * kMicrosPerSecond;
    const int x = static_cast<int>(timeline.XOf(at) + timeline.BarWidth() / 2);
    HWND picture = fForm->dlgTimeline->Picture();
    SendMessageW(picture, WM_MOUSEMOVE, 0, MAKELPARAM(x, 10));
    EXPECT_EQ(Status().rfind(L"2026-12-14 09:35:00 \u2013 09:35:", 0), 0U) << Status();
    // Over the top of the text, where the line will be shown, the window
    // moves off it as Find moves off its match.
    POINT textTop{0, 0};
    ClientToScreen(fForm->memLog, &textTop);
    RECT frame{};
    GetWindowRect(fForm->dlgTimeline->Handle(), &frame);
    SetWindowPos(fForm->dlgTimeline->Handle(), nullptr, frame.left, textTop.y - 10, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(picture, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 10));
    SendMessageW(picture, WM_LBUTTONUP, 0, MAKELPARAM(x, 10));
    Pump();
    DWORD selected = 0;
    SendMessageW(fForm->memLog, EM_GETSEL, reinterpret_cast<WPARAM>(&selected), 0);
    POINTL place{-1, -1};
    SendMessageW(fForm->memLog, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&place), selected);
    POINT lineTop{place.x, place.y};
    ClientToScreen(fForm->memLog, &lineTop);
    GetWindowRect(fForm->dlgTimeline->Handle(), &frame);
    EXPECT_TRUE(frame.bottom <= lineTop.y || frame.top >= lineTop.y + 8)
        << "window " << frame.top << "-" << frame.bottom << ", line at " << lineTop.y;
    // The edit control selects the line of the bar's first entry.
    const TWiped<std::u16string> memo = [&] {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(fForm->memLog, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        std::wstring text = test::WindowText(fForm->memLog);
        // The control counts a line break as one unit.
        std::u16string units;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                continue;
            }
            units.push_back(static_cast<char16_t>(text[i]));
        }
        return TWiped<std::u16string>(units.substr(start, end - start));
    }();
    EXPECT_EQ(*memo, u"2026-12-14 09:35:00 INFO request");

    // Esc hides it; the next View empties it.
    SetForegroundWindow(fForm->dlgTimeline->Handle());
    SetFocus(picture);
    Pump();
    test::PressKeys({VK_ESCAPE});
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(fForm->dlgTimeline->Handle()); }));
    fForm->ShowTimeline();
    fForm->LoadFile(Log("plain.log", "no times here\r\njust lines\r\n"));
    EXPECT_TRUE(fForm->dlgTimeline->Model().Timeline().Empty());
    ASSERT_TRUE(WaitFor([&] { return Status() == L"This log has no timestamps."; }));
}

} // namespace
} // namespace vortelle
