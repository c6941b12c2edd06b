// The real vortelle.exe, started from the test and driven through its
// windows: the main window's form, the View dialog, the text shown, the error
// box and the large view.

#include "crypto/CryptBase.h"
#include "crypto/Encryption.h"
#include "tests/support/TempDir.h"
#include "tests/win/WindowDriver.h"
#include "win/LargeLogView.h"
#include "win/uMain.h"

#include <gtest/gtest.h>

#include <dlgs.h>

#include <filesystem>
#include <string>

namespace vortelle {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;
using test::TViewerProcess;
using test::WaitFor;
using test::WindowText;

// The value shipped in vortelle.conf: the pass phrase of samples/sample.log.
const ByteString kPassphrase = "3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3";
const wchar_t* const kOpenTitle = L"What file do you want to view?";
const wchar_t* const kDialogClass = L"#32770";

// LF line breaks as the edit control holds them.
std::wstring WithCrLf(const std::string& Text) {
    std::wstring shown;
    for (const char c : Text) {
        if (c == '\n') {
            shown += L'\r';
        }
        shown += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return shown;
}

// The system's description of Code as the viewer shows it: trailing blanks
// and periods taken off.
std::wstring SystemDescription(DWORD Code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer, length);
    LocalFree(buffer);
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
    explicit TViewerFolder(const std::wstring& Name = L"Vortelle.exe") {
        fExecutable = fDir.Path() / Name;
        fs::copy_file(VORTELLE_VIEWER_PATH, fExecutable);
        fDir.Write("vortelle.conf", "[Decryption]\nDefaultPassphrase=" + kPassphrase + "\n");
    }
    const fs::path& Executable() const { return fExecutable; }
    fs::path Write(const fs::path& Name, std::string_view Bytes) const {
        return fDir.Write(Name, Bytes);
    }
    fs::path CopySample() const {
        return Write("sample.log", test::ReadAll(fs::path(VORTELLE_SAMPLES_DIR) / "sample.log"));
    }

private:
    TTempDir fDir;
    fs::path fExecutable;
};

// A started viewer with its main window and controls.
struct TViewer {
    explicit TViewer(const TViewerFolder& Folder, const std::wstring& Arguments = {})
        : Process(Folder.Executable(), Arguments) {
        Main = Process.WaitForWindow(TfrmMain::kClassName);
        if (Main != nullptr) {
            View = GetDlgItem(Main, TfrmMain::kViewId);
            Log = GetDlgItem(Main, TfrmMain::kLogId);
            Process.WaitUntilIdle();
        }
    }

    // Clicks View, types Path into the dialog's file name box and presses OK.
    void Open(const fs::path& Path) {
        PostMessageW(View, BM_CLICK, 0, 0);
        HWND dialog = Process.WaitForWindow(
            kDialogClass, [](const std::wstring& Caption) { return Caption == kOpenTitle; });
        ASSERT_NE(dialog, nullptr) << "no open dialog";
        HWND name = GetDlgItem(dialog, cmb13);
        if (name == nullptr) {
            name = GetDlgItem(dialog, edt1);
        }
        ASSERT_NE(name, nullptr);
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Path.wstring().c_str()));
        test::PressButton(dialog, IDOK);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); })) << "the dialog stays";
    }

    // The error or information box the viewer shows, titled Title.
    HWND WaitForBox(const std::wstring& Title) {
        HWND box = Process.WaitForWindow(
            kDialogClass, [&](const std::wstring& Caption) { return Caption == Title; });
        if (box == nullptr) {
            for (HWND window : Process.TopLevelWindows()) {
                ADD_FAILURE() << "shown instead: " << fs::path(test::ClassName(window)).string()
                              << " \"" << fs::path(WindowText(window)).string() << "\"";
            }
        }
        return box;
    }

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
    EXPECT_EQ(logStyle & (ES_MULTILINE | WS_VSCROLL | ES_WANTRETURN | WS_TABSTOP),
              DWORD{ES_MULTILINE | WS_VSCROLL | ES_WANTRETURN | WS_TABSTOP});
    EXPECT_EQ(logStyle & (WS_HSCROLL | ES_AUTOHSCROLL | ES_READONLY), 0u);
    EXPECT_EQ(WindowText(viewer.Log), L"");

    EXPECT_EQ(viewer.Process.Close(viewer.Main), 0u);
}

TEST(MainWindow, CommandLineArgumentsChangeNothing) {
    const TViewerFolder folder;
    const fs::path sample = folder.CopySample();
    for (const std::wstring& arguments : {L"\"" + sample.wstring() + L"\"", std::wstring(L"/?")}) {
        TViewer viewer(folder, arguments);
        ASSERT_NE(viewer.Main, nullptr);
        EXPECT_EQ(WindowText(viewer.Main), L"Vortelle (" VORTELLE_PROJECT_VERSION L")");
        EXPECT_EQ(WindowText(viewer.Log), L"");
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
    const std::size_t first = shown.find(L"INFO");
    const std::size_t second = shown.find(L"INFO", first + 1);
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
        HANDLE hold = CreateFileW(held.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(hold, INVALID_HANDLE_VALUE);
        TViewer viewer(folder);
        ASSERT_NE(viewer.Main, nullptr);
        viewer.Open(held);
        HWND box = viewer.WaitForBox(c.Title);
        CloseHandle(hold);
        ASSERT_NE(box, nullptr) << "no error box";
        EXPECT_EQ(BoxText(box), L"Cannot open file \"" + held.wstring() + L"\". " +
                                    SystemDescription(ERROR_SHARING_VIOLATION) + L".");
        EXPECT_FALSE(IsWindowEnabled(viewer.Main));
        test::PressButton(box, IDOK);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }));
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
        large = FindWindowExW(viewer.Main, nullptr, TLargeLogView::kClassName, nullptr);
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

} // namespace
} // namespace vortelle
