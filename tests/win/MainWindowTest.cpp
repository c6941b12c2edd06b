// The real vortelle.exe, started from the test and driven through its
// windows: the main window's form, the View dialog, the text shown, the error
// box and the large view.

#include "crypto/CryptBase.h"
#include "crypto/Encryption.h"
#include "logcore/LogIndexer.h"
#include "tests/support/TempDir.h"
#include "tests/win/WindowDriver.h"
#include "view/ViewTexts.h"
#include "win/DialogIds.h"
#include "win/uMain.h"

#include <gtest/gtest.h>

#include <dlgs.h>
#include <richedit.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vortelle {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;
using test::TViewerProcess;
using test::WaitFor;
using test::WindowText;

// The value shipped in vortelle.conf: the pass phrase of samples/sample.log.
const ByteString kPassphrase = "3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3";
// Open looks for this exact caption, which has to stay the same as the title the viewer gives its
// dialog.
const wchar_t* const kOpenTitle = L"What file do you want to view?";
// The system's class for dialogs. The file dialog, the Find dialog and message boxes share it, so
// a search by this class has to test the caption as well.
const wchar_t* const kDialogClass = L"#32770";

// LF line breaks as the edit control holds them.
std::wstring WithCrLf(const std::string& Text) {
    std::wstring shown;
    for (const char c : Text) {
        if (c == '\n') {
            // A return is added before each line feed without a look at what precedes it: "a\nb"
            // becomes "a\r\nb", but "a\r\nb" would become "a\r\r\nb". The input must therefore
            // have bare line feeds.
            shown += L'\r';
        }
        // Going through unsigned char avoids sign extension where char is signed: byte 0xE9 gives
        // U+00E9 and not U+FFE9. One byte makes one character, so multi-byte UTF-8 would not come
        // out right.
        shown += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return shown;
}

// The system's description of Code as the viewer shows it: trailing blanks
// and periods taken off.
std::wstring SystemDescription(DWORD Code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the cast of a pointer to the pointer. The memory is ours to release with LocalFree, after
    // the text has been copied.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer, length);
    LocalFree(buffer);
    // The comparison with a blank also catches the line break at the end of system messages: "in
    // use.\r\n" becomes "in use". A caller that expects a period adds it again.
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    return text;
}

// A folder with a copy of the viewer under the name Name and a settings file
// of the test's own beside it. The boxes are titled after the name: the
// copy is named as the product ships.
class TViewerFolder {
public:
    // MoreSettings: further lines of the [Decryption] section.
    explicit TViewerFolder(const std::wstring& Name = L"Vortelle.exe",
                           const std::string& MoreSettings = {}) {
        fExecutable = fDir.Path() / Name;
        fs::copy_file(VORTELLE_VIEWER_PATH, fExecutable);
        fDir.Write("vortelle.conf",
                   "[Decryption]\nDefaultPassphrase=" + kPassphrase + "\n" + MoreSettings);
    }
    const fs::path& Executable() const { return fExecutable; }
    fs::path Write(const fs::path& Name, std::string_view Bytes) const {
        return fDir.Write(Name, Bytes);
    }
    fs::path CopySample() const {
        return Write("sample.log", test::ReadAll(fs::path(VORTELLE_SAMPLES_DIR) / "sample.log"));
    }

private:
    // Tests declare the folder before the viewer, so the viewer's destructor ends the process
    // first. Windows does not let the executable of a running process be deleted.
    TTempDir fDir;
    fs::path fExecutable;
};

// A started viewer with its main window and controls.
struct TViewer {
    explicit TViewer(const TViewerFolder& Folder, const std::wstring& Arguments = {})
        : Process(Folder.Executable(), Arguments) {
        // Null after the timeout. View and Log then stay null too, so a test has to assert Main
        // before it uses any of the three.
        Main = Process.WaitForWindow(TfrmMain::kClassName);
        if (Main != nullptr) {
            View = GetDlgItem(Main, TfrmMain::kViewId);
            Log = GetDlgItem(Main, TfrmMain::kLogId);
            Process.WaitUntilIdle();
        }
    }

    // Clicks View, types Path into the dialog's file name box and presses OK.
    void Open(const fs::path& Path) {
        // Posted and not sent: a sent click would return only when the viewer's handler does, and
        // the dialog it opens could hold that up while this thread should be filling it in.
        PostMessageW(View, BM_CLICK, 0, 0);
        HWND dialog = Process.WaitForWindow(
            kDialogClass, [](const std::wstring& Caption) { return Caption == kOpenTitle; });
        // A failed ASSERT leaves Open but not the test that called it. The test goes on and fails
        // at its own next check.
        ASSERT_NE(dialog, nullptr) << "no open dialog";
        // The common file dialog has its file name in a combo box, cmb13, or in a plain edit,
        // edt1, depending on its style.
        HWND name = GetDlgItem(dialog, cmb13);
        if (name == nullptr) {
            name = GetDlgItem(dialog, edt1);
        }
        ASSERT_NE(name, nullptr);
        // The system carries the WM_SETTEXT string over to the other process, so a pointer from
        // this one works. Being sent, the text is in place before the button press is posted.
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Path.wstring().c_str()));
        test::PressButton(dialog, IDOK);
        // The dialog being gone does not mean that the file has been read. Callers wait for the
        // text or the box they expect.
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); })) << "the dialog stays";
    }

    // The error or information box the viewer shows, titled Title.
    HWND WaitForBox(const std::wstring& Title) {
        HWND box = Process.WaitForWindow(
            kDialogClass, [&](const std::wstring& Caption) { return Caption == Title; });
        if (box == nullptr) {
            // On a timeout, each visible window of the viewer is added as a failure, so the log
            // tells what came up in place of the box. The null result is left for the caller to
            // assert.
            for (HWND window : Process.TopLevelWindows()) {
                ADD_FAILURE() << "shown instead: " << fs::path(test::ClassName(window)).string()
                              << " \"" << fs::path(WindowText(window)).string() << "\"";
            }
        }
        return box;
    }

    // The large view and the filtered view.
    HWND Large() const { return GetDlgItem(Main, TfrmMain::kLargeViewId); }
    HWND Filter() const { return GetDlgItem(Main, TfrmMain::kFilterViewId); }

    // The dialog of the viewer titled Title, once shown.
    HWND WaitForDialog(const std::wstring& Title) {
        return Process.WaitForWindow(kDialogClass,
                                     [&](const std::wstring& Caption) { return Caption == Title; });
    }

    // Its destructor closes the viewer, also when a test is left early by a failed ASSERT.
    TViewerProcess Process;
    HWND Main = nullptr;
    HWND View = nullptr;
    HWND Log = nullptr;
};

// The text of a message box: its static that is not the icon.
std::wstring BoxText(HWND Box) {
    for (HWND child : test::Children(Box, L"Static")) {
        std::wstring text = WindowText(child);
        if (!text.empty()) {
            return text;
        }
    }
    return {};
}

TEST(MainWindow, FormAsDesigned) {
    const TViewerFolder folder;
    TViewer viewer(folder);
    ASSERT_NE(viewer.Main, nullptr);
    EXPECT_EQ(WindowText(viewer.Main), L"Vortelle (" VORTELLE_PROJECT_VERSION L")");

    const UINT dpi = GetDpiForWindow(viewer.Main);
    RECT client{};
    // Under wine the X server may report a size of its own while the window
    // is first mapped; the window settles at its own size.
    WaitFor(
        [&] {
            GetClientRect(viewer.Main, &client);
            return client.right == MulDiv(794, dpi, 96) && client.bottom == MulDiv(771, dpi, 96);
        },
        std::chrono::seconds(5));
    EXPECT_EQ(client.right, MulDiv(794, dpi, 96));
    EXPECT_EQ(client.bottom, MulDiv(771, dpi, 96));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(viewer.Main, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), DWORD{WS_CAPTION | WS_SYSMENU});
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);

    ASSERT_NE(viewer.View, nullptr);
    EXPECT_EQ(WindowText(viewer.View), L"View");
    RECT view{};
    GetWindowRect(viewer.View, &view);
    MapWindowPoints(nullptr, viewer.Main, reinterpret_cast<POINT*>(&view), 2);
    EXPECT_EQ(view.left, MulDiv(10, dpi, 96));
    EXPECT_EQ(view.top, MulDiv(10, dpi, 96));
    EXPECT_EQ(view.right - view.left, MulDiv(75, dpi, 96));
    EXPECT_EQ(view.bottom - view.top, MulDiv(25, dpi, 96));

    ASSERT_NE(viewer.Log, nullptr);
    RECT log{};
    GetWindowRect(viewer.Log, &log);
    MapWindowPoints(nullptr, viewer.Main, reinterpret_cast<POINT*>(&log), 2);
    EXPECT_EQ(log.left, MulDiv(10, dpi, 96));
    EXPECT_EQ(log.top, MulDiv(45, dpi, 96));
    EXPECT_EQ(log.right - log.left, MulDiv(775, dpi, 96));
    EXPECT_EQ(log.bottom - log.top, MulDiv(717, dpi, 96));
    const auto logStyle = static_cast<DWORD>(GetWindowLongPtrW(viewer.Log, GWL_STYLE));
    EXPECT_EQ(_wcsicmp(test::ClassName(viewer.Log).c_str(), L"RICHEDIT50W"), 0);
    EXPECT_EQ(logStyle &
                  (ES_MULTILINE | WS_VSCROLL | ES_WANTRETURN | WS_TABSTOP | ES_DISABLENOSCROLL),
              DWORD{ES_MULTILINE | WS_VSCROLL | ES_WANTRETURN | WS_TABSTOP | ES_DISABLENOSCROLL});
    EXPECT_EQ(logStyle & (WS_HSCROLL | ES_AUTOHSCROLL | ES_READONLY), 0u);
    EXPECT_EQ(WindowText(viewer.Log), L"");

    EXPECT_EQ(viewer.Process.Close(viewer.Main), 0u);
}

TEST(MainWindow, CommandLineArgumentsChangeNothing) {
    const TViewerFolder folder;
    const fs::path sample = folder.CopySample();
    // Both elements must be std::wstring for the list's type to be deduced, hence the explicit
    // second one. Each turn starts a viewer of its own.
    for (const std::wstring& arguments : {L"\"" + sample.wstring() + L"\"", std::wstring(L"/?")}) {
        TViewer viewer(folder, arguments);
        ASSERT_NE(viewer.Main, nullptr);
        EXPECT_EQ(WindowText(viewer.Main), L"Vortelle (" VORTELLE_PROJECT_VERSION L")");
        EXPECT_EQ(WindowText(viewer.Log), L"");
        // The main window being the sole one shows that the argument brought up no dialog or error
        // box.
        EXPECT_EQ(viewer.Process.TopLevelWindows(), std::vector<HWND>{viewer.Main});
        EXPECT_EQ(viewer.Process.Close(viewer.Main), 0u);
    }
}

TEST(MainWindow, ViewShowsTheSampleLogWithCrLfLineBreaks) {
    const TViewerFolder folder;
    TViewer viewer(folder);
    ASSERT_NE(viewer.Main, nullptr);
    viewer.Open(folder.CopySample());
    const std::wstring expected =
        WithCrLf(test::ReadAll(fs::path(VORTELLE_SAMPLES_DIR) / "sample.txt"));
    EXPECT_TRUE(WaitFor([&] { return WindowText(viewer.Log) == expected; }))
        << "shown: " << fs::path(WindowText(viewer.Log)).string();
    EXPECT_EQ(GetForegroundWindow(), viewer.Main);
}

TEST(MainWindow, F8SelectsTheNextErrorsHeadLineInTheText) {
    const TViewerFolder folder;
    TViewer viewer(folder);
    ASSERT_NE(viewer.Main, nullptr);
    const std::string plain = "2024-05-01 12:00:00,000 INFO  [main] start\n"
                              "2024-05-01 12:00:01,000 ERROR [main] failed\n"
                              "\tat a.B.c(B.java:1)\n"
                              "2024-05-01 12:00:02,000 INFO  [main] end\n";
    viewer.Open(folder.Write("levels.log", EncryptData(plain, kPassphrase, ByteString(), "SHA1")));
    const std::wstring shown = WithCrLf(plain);
    ASSERT_TRUE(WaitFor([&] { return WindowText(viewer.Log) == shown; }));
    // The memo counts each line break as one position.
    const std::size_t head = plain.find("2024-05-01 12:00:01");
    const std::size_t headEnd = plain.find('\n', head);
    PostMessageW(viewer.Log, WM_KEYDOWN, VK_F8, 0);
    EXPECT_TRUE(WaitFor([&] {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(viewer.Log, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        return start == head && end == headEnd;
    }));
}

TEST(MainWindow, FindSelectsTheMatchInTheTextOrSaysItIsNotThere) {
    const TViewerFolder folder;
    TViewer viewer(folder);
    ASSERT_NE(viewer.Main, nullptr);
    viewer.Open(folder.CopySample());
    const std::wstring shown =
        WithCrLf(test::ReadAll(fs::path(VORTELLE_SAMPLES_DIR) / "sample.txt"));
    ASSERT_TRUE(WaitFor([&] { return WindowText(viewer.Log) == shown; }));

    // F3 with nothing to find yet opens the Find dialog.
    PostMessageW(viewer.Log, WM_KEYDOWN, VK_F3, 0);
    HWND find = viewer.Process.WaitForWindow(
        kDialogClass, [](const std::wstring& Caption) { return Caption == L"Find"; });
    ASSERT_NE(find, nullptr);
    // Without match case, the second line's "info" matches "INFO".
    const std::wstring needle = L"info";
    SendMessageW(GetDlgItem(find, edt1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(needle.c_str()));
    // The memo counts each line break as one position.
    const std::string plain = test::ReadAll(fs::path(VORTELLE_SAMPLES_DIR) / "sample.txt");
    const std::size_t first = plain.find("INFO");
    const std::size_t second = plain.find("INFO", first + 1);
    for (const std::size_t expected : {first, second}) {
        test::PressButton(find, IDOK);
        EXPECT_TRUE(WaitFor([&] {
            DWORD start = 0;
            DWORD end = 0;
            SendMessageW(viewer.Log, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                         reinterpret_cast<LPARAM>(&end));
            return start == expected && end == expected + needle.size();
        })) << expected;
    }

    SendMessageW(GetDlgItem(find, edt1), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"not in the sample"));
    test::PressButton(find, IDOK);
    HWND box = viewer.WaitForBox(L"Vortelle");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), L"Cannot find \"not in the sample\"");
    EXPECT_EQ(GetWindow(box, GW_OWNER), find);
    test::PressButton(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }));
}

TEST(MainWindow, FileHeldByAnotherProcessGivesTheErrorBoxTitledAfterTheExecutable) {
    const struct {
        std::wstring Executable;
        // The title is the file name up to its first period, with the letters after the first in
        // lower case: "MY.VIEWER.EXE" gives "MY" and then "My".
        std::wstring Title;
    } cases[] = {
        {L"Vortelle.exe", L"Vortelle"},
        {L"MY.VIEWER.EXE", L"My"},
        // The first character as it is: the build's own name.
        {L"vortelle.exe", L"vortelle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.Executable).string());
        const TViewerFolder folder(c.Executable);
        const fs::path held = folder.CopySample();
        // A share mode of 0 refuses any other open while the handle lives, so the viewer gets
        // ERROR_SHARING_VIOLATION.
        HANDLE hold = CreateFileW(held.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(hold, INVALID_HANDLE_VALUE);
        TViewer viewer(folder);
        ASSERT_NE(viewer.Main, nullptr);
        viewer.Open(held);
        HWND box = viewer.WaitForBox(c.Title);
        // Closed ahead of the ASSERT, which would otherwise leave the test with the file still
        // held.
        CloseHandle(hold);
        ASSERT_NE(box, nullptr) << "no error box";
        EXPECT_EQ(BoxText(box), L"Cannot open file \"" + held.wstring() + L"\". " +
                                    SystemDescription(ERROR_SHARING_VIOLATION) + L".");
        EXPECT_FALSE(IsWindowEnabled(viewer.Main));
        test::PressButton(box, IDOK);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }));
        // The box is modal to the main window, which must accept input again once the box has
        // gone.
        EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(viewer.Main) != FALSE; }));
        EXPECT_EQ(WindowText(viewer.Log), L"");
        EXPECT_EQ(viewer.Process.Close(viewer.Main), 0u);
    }
}

TEST(MainWindow, LogAboveTheMemoLimitsIsShownInTheLargeView) {
    const TViewerFolder folder;
    std::string plain;
    for (std::size_t row = 0; row <= TfrmMain::kMemoLineCount; ++row) {
        plain += "row " + std::to_string(row) + "\n";
    }
    const fs::path log =
        folder.Write("large.log", EncryptData(plain, kPassphrase, ByteString(), "SHA1"));
    TViewer viewer(folder);
    ASSERT_NE(viewer.Main, nullptr);
    viewer.Open(log);
    HWND large = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        large = GetDlgItem(viewer.Main, TfrmMain::kLargeViewId);
        return large != nullptr && IsWindowVisible(large);
    }));
    EXPECT_FALSE(IsWindowVisible(viewer.Log));
    EXPECT_TRUE(WaitFor([&] { return WindowText(large).starts_with(L"row 0\r\nrow 1\r\nrow 2"); }))
        << "shown: " << fs::path(WindowText(large)).string();
}

// A log whose tail is zeros gets the notice of the run, in the edit control
// at once and in the large view once its index reaches the run.
TEST(MainWindow, RunsOfRepeatedCipherBlocksGetANotice) {
    const TViewerFolder folder;
    const auto logOf = [](std::size_t Rows) {
        std::string plain;
        for (std::size_t row = 0; row < Rows; ++row) {
            plain += "row " + std::to_string(row) + "\n";
        }
        std::string log = EncryptData(plain, kPassphrase, ByteString(), "SHA1");
        log.resize((log.size() + 15) / 16 * 16 + 4096, '\0');
        return log;
    };
    struct TCase {
        const char* Name;
        std::string Log;
    };
    const TCase cases[] = {
        {"in the edit control", logOf(100)},
        {"in the large view", logOf(TfrmMain::kMemoLineCount + 1)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::size_t from = c.Log.size() - 4096;
        const std::wstring expected =
            L"4 KiB of zero bytes from offset " + std::to_wstring(from) +
            L" to the end: not encrypted data (the file may have been cut short by a crash)";
        const fs::path log = folder.Write("cut.log", c.Log);
        TViewer viewer(folder);
        ASSERT_NE(viewer.Main, nullptr);
        viewer.Open(log);
        HWND notice = GetDlgItem(viewer.Main, TfrmMain::kNoticeId);
        EXPECT_TRUE(WaitFor([&] {
            return IsWindowVisible(notice) && WindowText(notice) == expected;
        })) << "shown: "
            << fs::path(WindowText(notice)).string();
    }
}

// ---- Filter, go to line, find, F5 and Esc ---------------------------------------

// Line Number (from 1) of the logs below: every seventh holds "needles",
// every tenth "needle".
std::string NumberedLine(std::size_t Number) {
    char text[32];
    std::snprintf(text, sizeof text, "line %05u", static_cast<unsigned>(Number));
    std::string line = text;
    if (Number % 7 == 0) {
        line += " needles";
    }
    if (Number % 10 == 0) {
        line += " needle";
    }
    return line;
}

std::string NumberedLog(std::size_t Lines, bool Timed = false) {
    std::string plain;
    for (std::size_t number = 1; number <= Lines; ++number) {
        std::string line = NumberedLine(number);
        if (Timed) {
            // A second a line from 10:00:00 on, after the number.
            const std::size_t second = 36000 + number - 1;
            char time[32];
            std::snprintf(
                time, sizeof time, " %02u:%02u:%02u.000", static_cast<unsigned>(second / 3600),
                static_cast<unsigned>(second / 60 % 60), static_cast<unsigned>(second % 60));
            line.insert(10, time);
        }
        plain += line + "\n";
    }
    return plain;
}

std::wstring Wide(std::u16string_view Text) {
    return std::wstring(Text.begin(), Text.end());
}

std::wstring ClipboardText() {
    std::wstring text = L"<clipboard held>";
    if (OpenClipboard(nullptr)) {
        text.clear();
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    return text;
}

void SetClipboardText(const std::wstring& Text) {
    ASSERT_TRUE(WaitFor([] { return OpenClipboard(nullptr) != FALSE; }));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (Text.size() + 1) * sizeof(wchar_t));
    std::wmemcpy(static_cast<wchar_t*>(GlobalLock(memory)), Text.c_str(), Text.size() + 1);
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

// What Ctrl+C copies from the focused control of the viewer.
std::wstring Copied() {
    const std::wstring before = L"<before Ctrl+C>";
    SetClipboardText(before);
    test::PressKeys({VK_CONTROL, 'C'});
    std::wstring copied;
    WaitFor([&] {
        copied = ClipboardText();
        return copied != before && copied != L"<clipboard held>";
    });
    return copied;
}

// The logs of the memo and of the large view.
struct TPaneCase {
    const char* Name;
    std::size_t Lines;
};
const TPaneCase kPanes[] = {
    {"the memo", 300},
    {"the large view", TfrmMain::kMemoLineCount + 5000},
};

// A viewer with NumberedLog(Lines) open and shown from its first line, in the
// memo or (above the memo limits) the large view, indexed.
struct TNumberedViewer : TViewer {
    TNumberedViewer(const TViewerFolder& Folder, std::size_t Lines, bool Timed = false)
        : TViewer(Folder) {
        if (Main == nullptr) {
            return;
        }
        Open(Folder.Write("numbered.log", EncryptData(NumberedLog(Lines, Timed), kPassphrase,
                                                      ByteString(), "SHA1")));
        const bool large = Lines > TfrmMain::kMemoLineCount;
        Text = large ? Large() : Log;
        // The large view's progress badge goes once the index is complete.
        if (!WaitFor([&] {
                return IsWindowVisible(Text) && TopLine() == 1 &&
                       (!large || test::NameOf(Text).empty());
            })) {
            Text = nullptr;
        }
    }

    // The number of the log's line at the top of the text.
    std::size_t TopLine() const {
        if (Text == Log) {
            return static_cast<std::size_t>(SendMessageW(Log, EM_GETFIRSTVISIBLELINE, 0, 0)) + 1;
        }
        const std::wstring rows = WindowText(Text);
        return rows.starts_with(L"line ") ? std::wcstoul(rows.c_str() + 5, nullptr, 10) : 0;
    }
    // The badge of the text's last find: the memo's label, the large view's
    // name.
    std::wstring FindBadge() const {
        if (Text == Log) {
            HWND badge = GetDlgItem(Main, TfrmMain::kFindBadgeId);
            return IsWindowVisible(badge) ? WindowText(badge) : L"";
        }
        return test::NameOf(Text);
    }

    HWND Text = nullptr;
};

// Ctrl+L, the Filter dialog and OK: the lines that match, numbered as in the
// log, under the filter's badge. Enter shows the log with the line chosen at
// the top, selected; Esc shows it as it was left; either way the focus is
// back on the text, where PgDn scrolls.
TEST(MainWindow, FilterShowsNumberedRowsAndEnterOrEscGoesBackToTheLog) {
    for (const TPaneCase& pane : kPanes) {
        SCOPED_TRACE(pane.Name);
        const TViewerFolder folder;
        TNumberedViewer viewer(folder, pane.Lines);
        ASSERT_NE(viewer.Text, nullptr);
        std::size_t kept = 0;
        for (std::size_t number = 1; number <= pane.Lines; ++number) {
            kept += number % 7 == 0 || number % 10 == 0 ? 1 : 0;
        }
        const std::wstring badge =
            L"Filter: needle \u2014 " + std::to_wstring(kept) + L" lines (Esc shows all)";
        const struct {
            const char* Name;
            bool Enter;
        } ways[] = {{"Enter on the third row", true}, {"Esc", false}};
        for (const auto& way : ways) {
            SCOPED_TRACE(way.Name);
            // The log is left scrolled.
            const std::size_t scrolled = viewer.TopLine();
            test::PressKeys({VK_NEXT});
            ASSERT_TRUE(WaitFor([&] { return viewer.TopLine() > scrolled; }));
            const std::size_t left = viewer.TopLine();

            test::PressKeys({VK_CONTROL, 'L'});
            HWND dialog = viewer.WaitForDialog(L"Filter");
            ASSERT_NE(dialog, nullptr);
            HWND entry = GetDlgItem(dialog, IDC_FILTERTEXT);
            EXPECT_TRUE(WaitFor([&] { return test::FocusOf(dialog) == entry; }));
            SendMessageW(entry, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"needle"));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
            test::PressButton(dialog, IDOK);
            HWND filter = viewer.Filter();
            ASSERT_TRUE(
                WaitFor([&] { return IsWindowVisible(filter) && !IsWindowVisible(dialog); }));
            EXPECT_TRUE(WaitFor([&] {
                return WindowText(filter).starts_with(L"7: line 00007 needles\r\n10: line 00010 "
                                                      L"needle\r\n14: line 00014 needles\r\n");
            })) << fs::path(WindowText(filter)).string();
            EXPECT_TRUE(WaitFor([&] { return test::NameOf(filter) == badge; }))
                << fs::path(test::NameOf(filter)).string();
            EXPECT_TRUE(WaitFor([&] { return test::FocusOf(viewer.Main) == filter; }));

            std::size_t top = left;
            if (way.Enter) {
                test::PressKeys({VK_DOWN});
                test::PressKeys({VK_DOWN});
                test::PressKeys({VK_RETURN});
                top = 14;
            } else {
                test::PressKeys({VK_ESCAPE});
            }
            ASSERT_TRUE(
                WaitFor([&] { return IsWindowVisible(viewer.Text) && !IsWindowVisible(filter); }));
            EXPECT_TRUE(WaitFor([&] { return test::FocusOf(viewer.Main) == viewer.Text; }));
            EXPECT_EQ(viewer.TopLine(), top);
            if (way.Enter) {
                EXPECT_EQ(Copied(), L"line 00014 needles");
            }
            test::PressKeys({VK_NEXT});
            EXPECT_TRUE(WaitFor([&] { return viewer.TopLine() > top; })) << viewer.TopLine();
        }
    }
}

// The Filter dialog's Whole entries box and Context lines field (two digits,
// 0 at first): the rows around each match led by "N-", a "--" row between
// groups that do not touch, a badge that counts the entries and the lines;
// Enter on a row of context goes to its line.
TEST(MainWindow, FilterWithWholeEntriesAndContextLinesShowsGroupsOfRows) {
    const TViewerFolder folder;
    TNumberedViewer viewer(folder, 300);
    ASSERT_NE(viewer.Text, nullptr);
    test::PressKeys({VK_CONTROL, 'L'});
    HWND dialog = viewer.WaitForDialog(L"Filter");
    ASSERT_NE(dialog, nullptr);
    HWND context = GetDlgItem(dialog, IDC_CONTEXTLINES);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_WHOLEENTRIES)), L"Whole &entries");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_CONTEXTLABEL)), L"Con&text lines:");
    EXPECT_EQ(WindowText(context), L"0");
    EXPECT_EQ(SendMessageW(context, EM_GETLIMITTEXT, 0, 0), 2);
    EXPECT_NE(GetWindowLongW(context, GWL_STYLE) & ES_NUMBER, 0);
    SendMessageW(GetDlgItem(dialog, IDC_FILTERTEXT), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"needle"));
    SendMessageW(GetDlgItem(dialog, IDC_WHOLEENTRIES), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(context, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1"));
    test::PressButton(dialog, IDOK);
    HWND filter = viewer.Filter();
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(filter) && !IsWindowVisible(dialog); }));
    // Lines 7 and 14 hold "needles", 10 and 20 "needle".
    EXPECT_TRUE(WaitFor([&] {
        return WindowText(filter).starts_with(
            L"6- line 00006\r\n7: line 00007 needles\r\n8- line 00008\r\n9- line 00009\r\n"
            L"10: line 00010 needle\r\n11- line 00011\r\n--\r\n13- line 00013\r\n");
    })) << fs::path(WindowText(filter)).string();
    std::size_t entries = 0;
    std::vector<bool> shown(302, false);
    for (std::size_t number = 1; number <= 300; ++number) {
        if (number % 7 == 0 || number % 10 == 0) {
            ++entries;
            shown[number - 1] = shown[number] = shown[number + 1] = true;
        }
    }
    const auto lines =
        static_cast<std::size_t>(std::count(shown.begin() + 1, shown.end() - 1, true));
    EXPECT_TRUE(WaitFor([&] {
        return test::NameOf(filter) == L"Filter: needle \u2014 " + std::to_wstring(entries) +
                                           L" entries, " + std::to_wstring(lines) +
                                           L" lines (Esc shows all)";
    })) << fs::path(test::NameOf(filter)).string();
    EXPECT_TRUE(WaitFor([&] { return test::FocusOf(viewer.Main) == filter; }));
    test::PressKeys({VK_DOWN});
    test::PressKeys({VK_DOWN});
    test::PressKeys({VK_RETURN});
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(viewer.Text) && !IsWindowVisible(filter); }));
    EXPECT_EQ(viewer.TopLine(), 8U);
}

// Ctrl+G: the dialog names the range once the lines are known and takes
// only a line in it; the line is shown at the top, selected, the focus on the
// text, where PgDn scrolls.
TEST(MainWindow, GoToLineNamesTheRangeAndShowsTheLineAtTheTopSelected) {
    for (const TPaneCase& pane : kPanes) {
        SCOPED_TRACE(pane.Name);
        const TViewerFolder folder;
        TNumberedViewer viewer(folder, pane.Lines);
        ASSERT_NE(viewer.Text, nullptr);
        test::PressKeys({VK_CONTROL, 'G'});
        HWND dialog = viewer.WaitForDialog(L"Go to Line");
        ASSERT_NE(dialog, nullptr);
        // The line after the last line break counts, as in the text box.
        const std::wstring lines = std::to_wstring(pane.Lines + 1);
        EXPECT_TRUE(WaitFor([&] {
            return WindowText(GetDlgItem(dialog, IDC_LINELABEL)) ==
                   L"&Line number (1 to " + lines + L") or time:";
        })) << fs::path(WindowText(GetDlgItem(dialog, IDC_LINELABEL))).string();
        HWND entry = GetDlgItem(dialog, IDC_LINENUMBER);
        EXPECT_TRUE(WaitFor([&] { return test::FocusOf(dialog) == entry; }));
        const struct {
            std::wstring Entered;
            bool Taken;
        } entries[] = {{L"0", false}, {std::to_wstring(pane.Lines + 2), false}, {L"120", true}};
        for (const auto& entered : entries) {
            SCOPED_TRACE(fs::path(entered.Entered).string());
            SendMessageW(entry, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(entered.Entered.c_str()));
            EXPECT_TRUE(WaitFor([&] {
                return (IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE) == entered.Taken;
            }));
        }
        test::PressButton(dialog, IDOK);
        EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(dialog); }));
        EXPECT_TRUE(WaitFor([&] { return viewer.TopLine() == 120; })) << viewer.TopLine();
        EXPECT_TRUE(WaitFor([&] { return test::FocusOf(viewer.Main) == viewer.Text; }));
        EXPECT_EQ(Copied(), L"line 00120 needle");
        test::PressKeys({VK_NEXT});
        EXPECT_TRUE(WaitFor([&] { return viewer.TopLine() > 120; })) << viewer.TopLine();
    }
}

// Ctrl+G takes a time too: the first line at or after it is shown at the
// top, and the badge shows its time.
TEST(MainWindow, GoToLineTakesATimeAndShowsItsLineAtTheTop) {
    for (const TPaneCase& pane : kPanes) {
        SCOPED_TRACE(pane.Name);
        const TViewerFolder folder;
        TNumberedViewer viewer(folder, pane.Lines, true);
        ASSERT_NE(viewer.Text, nullptr);
        test::PressKeys({VK_CONTROL, 'G'});
        HWND dialog = viewer.WaitForDialog(L"Go to Line");
        ASSERT_NE(dialog, nullptr);
        HWND entry = GetDlgItem(dialog, IDC_LINENUMBER);
        const struct {
            std::wstring Entered;
            bool Taken;
        } entries[] = {{L"10:0", false}, {L"noon", false}, {L"10:02:00", true}};
        for (const auto& entered : entries) {
            SCOPED_TRACE(fs::path(entered.Entered).string());
            SendMessageW(entry, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(entered.Entered.c_str()));
            EXPECT_TRUE(WaitFor([&] {
                return (IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE) == entered.Taken;
            }));
        }
        test::PressButton(dialog, IDOK);
        EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(dialog); }));
        EXPECT_TRUE(WaitFor([&] { return viewer.TopLine() == 121; })) << viewer.TopLine();
        EXPECT_TRUE(WaitFor([&] {
            return viewer.FindBadge().find(L"10:02:00.000") != std::wstring::npos;
        })) << fs::path(viewer.FindBadge()).string();
        // The caret moves a line down: the badge follows it.
        test::PressKeys({VK_DOWN});
        EXPECT_TRUE(WaitFor([&] {
            return viewer.FindBadge().find(L"10:02:01.000") != std::wstring::npos;
        })) << fs::path(viewer.FindBadge()).string();
    }
}

// The Find dialog shows its Whole word and Regular expression boxes; with
// them a find matches whole words only or a pattern, the badge numbers the
// match among all ("Match n of m") and tells a find that went on past either
// end.
TEST(MainWindow, FindTakesWholeWordAndRegularExpressionsAndTheBadgeCountsAndWraps) {
    for (const TPaneCase& pane : kPanes) {
        SCOPED_TRACE(pane.Name);
        const TViewerFolder folder;
        TNumberedViewer viewer(folder, pane.Lines);
        ASSERT_NE(viewer.Text, nullptr);
        test::PressKeys({VK_CONTROL, 'F'});
        HWND find = viewer.WaitForDialog(L"Find");
        ASSERT_NE(find, nullptr);
        HWND wholeWord = GetDlgItem(find, chx1);
        HWND regex = GetDlgItem(find, IDC_REGEX);
        ASSERT_NE(regex, nullptr);
        EXPECT_TRUE(IsWindowVisible(wholeWord) && IsWindowEnabled(wholeWord));
        EXPECT_TRUE(IsWindowVisible(regex) && IsWindowEnabled(regex));
        EXPECT_EQ(WindowText(regex), L"Regular e&xpression");
        const auto check = [](HWND Box, bool Checked) {
            if ((SendMessageW(Box, BM_GETCHECK, 0, 0) == BST_CHECKED) != Checked) {
                PostMessageW(Box, BM_CLICK, 0, 0);
            }
            EXPECT_TRUE(WaitFor(
                [&] { return (SendMessageW(Box, BM_GETCHECK, 0, 0) == BST_CHECKED) == Checked; }));
        };
        const std::wstring tens = std::to_wstring(pane.Lines / 10);
        const struct {
            const char* Name;
            std::wstring Needle;
            bool WholeWord;
            bool Regex;
            // Found from the match before: the first.
            std::wstring Badge;
        } finds[] = {
            // Not in "needles".
            {"whole word", L"needle", true, false, L"Match 1 of " + tens},
            // Lines 140 to 149 only.
            {"regular expression", L"line 0+14\\d\\b", false, true, L"Match 1 of 10"},
        };
        for (const auto& f : finds) {
            SCOPED_TRACE(f.Name);
            SendMessageW(GetDlgItem(find, edt1), WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>(f.Needle.c_str()));
            check(wholeWord, f.WholeWord);
            check(regex, f.Regex);
            test::PressButton(find, IDOK);
            EXPECT_TRUE(WaitFor([&] { return viewer.FindBadge() == f.Badge; }))
                << fs::path(viewer.FindBadge()).string();
        }
        // Past the start and back past the end.
        test::PressKeys({VK_SHIFT, VK_F3});
        EXPECT_TRUE(WaitFor([&] {
            return viewer.FindBadge() ==
                   L"Passed the start; continued from the end. Match 10 of 10";
        })) << fs::path(viewer.FindBadge()).string();
        test::PressKeys({VK_F3});
        EXPECT_TRUE(WaitFor([&] {
            return viewer.FindBadge() == L"Passed the end; continued from the start. Match 1 of 10";
        })) << fs::path(viewer.FindBadge()).string();
        // Closed, the dialog leaves the focus on the match.
        test::PressButton(find, IDCANCEL);
        EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(find); }));
        EXPECT_TRUE(WaitFor([&] { return test::FocusOf(viewer.Main) == viewer.Text; }));
        EXPECT_EQ(Copied(), L"line 00140");
    }
}

// F5 shows the log with the further pass phrase the notice names. The log
// is above the memo limits whatever it decrypts to: under wine, the edit control crashes inside
// gdi32's uniscribe (GPOS_apply_MarkToLigature) when the garbled text the
// default pass phrase gives is set into it, a fault of wine's that the
// earlier release meets as well; the large view paints that text with its
// own code.
TEST(MainWindow, F5ShowsTheLogWithTheNamedPassphraseTheNoticeNames) {
    const ByteString other = "the other deployment's pass phrase";
    const TViewerFolder folder(L"Vortelle.exe", "Passphrase.Other=" + other + "\n");
    const fs::path log =
        folder.Write("other.log", EncryptData(NumberedLog(TfrmMain::kMemoCapacity / 10), other,
                                              ByteString(), "SHA1"));
    TViewer viewer(folder);
    ASSERT_NE(viewer.Main, nullptr);
    viewer.Open(log);
    HWND notice = GetDlgItem(viewer.Main, TfrmMain::kNoticeId);
    HWND large = viewer.Large();
    EXPECT_TRUE(WaitFor([&] {
        return IsWindowVisible(notice) && WindowText(notice) == Wide(ReadsWithNotice(u"Other"));
    })) << fs::path(WindowText(notice)).string();
    EXPECT_TRUE(IsWindowVisible(large));
    EXPECT_FALSE(WindowText(large).starts_with(L"line 00001"));
    // The notice stands over the view, which leaves it unpainted.
    EXPECT_NE(GetWindowLongPtrW(large, GWL_STYLE) & WS_CLIPSIBLINGS, 0);

    test::PressKeys({VK_F5});
    EXPECT_TRUE(WaitFor([&] { return WindowText(notice) == Wide(DecryptedWithNotice(u"Other")); }))
        << fs::path(WindowText(notice)).string();
    EXPECT_TRUE(
        WaitFor([&] { return WindowText(large).starts_with(L"line 00001\r\nline 00002\r\n"); }));
    EXPECT_TRUE(WaitFor([&] { return test::FocusOf(viewer.Main) == large; }));
}

// The main window made in the test's own process, where the index can be
// held: Esc in the large view stops a go to line waiting for the index, then
// a find running with the count that waits for it, then the count of a
// match found; in the filter it stops a find running and then leaves the
// filter, the focus back on the large view, where PgDn scrolls.
TEST(MainWindowInProcess, EscStopsTheWaitTheFindAndTheCountThenLeavesTheFilter) {
    const TTempDir dir;
    // A sparse file of 2 GiB: finding and counting in it take a while.
    const fs::path huge = dir.Write("huge.log", "");
    {
        HANDLE file =
            CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size{};
        size.QuadPart = std::int64_t{1} << 31;
        EXPECT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
        EXPECT_TRUE(SetEndOfFile(file));
        CloseHandle(file);
    }
    const fs::path numbered =
        dir.Write("esc.log", EncryptData(NumberedLog(3000), kPassphrase, ByteString(), "SHA1"));
    // The settings beside the test executable are the shipped ones, with
    // the pass phrase of the logs written here.
    TfrmMain form(GetModuleHandleW(nullptr));
    ShowWindow(form.Handle(), SW_SHOW);
    form.Model().SetMemoLimits({100, 10, 100});
    TLargeViewModel& large = form.Model().Large();
    TFilterViewModel& filter = form.Model().FilterView();
    const auto pump = [&] {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message != WM_QUIT && !form.PreTranslateMessage(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    };
    const auto pumpUntil = [&](const std::function<bool()>& Condition) {
        return WaitFor([&] {
            pump();
            return Condition();
        });
    };
    // Through the message loop, as typed.
    const auto key = [&](WPARAM Key) {
        PostMessageW(GetFocus(), WM_KEYDOWN, Key, 0);
        pump();
    };

    testing_seam::HoldIndexing(true);
    form.LoadFile(huge);
    ASSERT_EQ(form.Model().Shown(), EPane::Large);
    ASSERT_EQ(GetFocus(), form.lvwLog->Handle());
    form.Model().GoToLine(1000000);
    EXPECT_TRUE(large.WaitingForLine());
    EXPECT_TRUE(large.ProgressBadge().ends_with(EscCancelsText()));
    form.Model().Find({u"no such text", true}, false);
    EXPECT_TRUE(large.Finding());
    EXPECT_TRUE(large.Counting());
    key(VK_ESCAPE);
    EXPECT_FALSE(large.WaitingForLine());
    EXPECT_TRUE(large.Finding());
    key(VK_ESCAPE);
    EXPECT_FALSE(large.Finding());
    EXPECT_FALSE(large.Counting());
    // Text found at once: its count goes on over the whole log.
    const std::vector<std::u16string> rows = large.VisibleRows();
    ASSERT_FALSE(rows.empty());
    form.Model().Find({rows.front().substr(0, 4), true}, false);
    ASSERT_TRUE(pumpUntil([&] { return !large.Finding(); }));
    EXPECT_TRUE(large.Counting());
    key(VK_ESCAPE);
    EXPECT_FALSE(large.Counting());
    testing_seam::HoldIndexing(false);

    form.LoadFile(numbered);
    form.Model().Filter({u"needle"}, false);
    ASSERT_TRUE(pumpUntil([&] { return !filter.Filtering(); }));
    ASSERT_EQ(GetFocus(), form.fvwFilter->Handle());
    form.Model().Find({u"line 02990"}, false);
    EXPECT_TRUE(filter.Finding());
    key(VK_ESCAPE);
    EXPECT_FALSE(filter.Finding());
    EXPECT_TRUE(filter.IsOpen());
    key(VK_ESCAPE);
    EXPECT_FALSE(filter.IsOpen());
    EXPECT_EQ(form.Model().Shown(), EPane::Large);
    EXPECT_EQ(GetFocus(), form.lvwLog->Handle());
    key(VK_NEXT);
    EXPECT_GT(large.TopParagraph(), 0u);
}

} // namespace
} // namespace vortelle
