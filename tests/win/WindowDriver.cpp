/*
 * Helpers that drive windows through Win32 messages and synthetic keystrokes, and a class that
 * owns a started viewer process. Text, class and focus are read through calls that take a bare
 * window handle, so the window may belong to another process. Searches by class or caption build
 * on those readers, and waiting for a window polls the process's visible top-level windows until
 * one matches. The process and thread handles live as long as the object, whose destructor ends
 * the process if it still runs.
 */
#include "tests/win/WindowDriver.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace vortelle::test {

// The condition is tested before the deadline, so even a zero timeout checks it once. The calling
// thread sleeps between tests without pumping messages, so the condition must not depend on
// messages queued to this thread.
bool WaitFor(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        if (Condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::wstring WindowText(HWND Window) {
    DWORD_PTR length = 0;
    // The timeout keeps a hung window from blocking the test; the result is then an empty string.
    if (!SendMessageTimeoutW(Window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length)) {
        return {};
    }
    // WM_GETTEXT counts the terminating null in its size: for "Timeline" the length is 8 and the
    // buffer 9.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(Window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 10000, &got);
    // Cuts off the terminator, and leaves an empty string if the second message failed, as got is
    // then still 0.
    text.resize(std::min<std::size_t>(got, length));
    return text;
}

std::wstring ClassName(HWND Window) {
    wchar_t name[256] = {};
    const int length = GetClassNameW(Window, name, static_cast<int>(std::size(name)));
    return std::wstring(name, static_cast<std::size_t>(std::max(length, 0)));
}

// EnumChildWindows also visits nested descendants, and the class name is compared without regard
// to case.
std::vector<HWND> Children(HWND Parent, const std::wstring& Class) {
    struct TSearch {
        const std::wstring* Class;
        std::vector<HWND> Found;
    } search{&Class, {}};
    EnumChildWindows(
        Parent,
        [](HWND Window, LPARAM Data) -> BOOL {
            auto* const found = reinterpret_cast<TSearch*>(Data);
            if (_wcsicmp(ClassName(Window).c_str(), found->Class->c_str()) == 0) {
                found->Found.push_back(Window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// Posted, not sent, so the call returns before the dialog has handled the click, even if the
// handler opens a modal window.
void PressButton(HWND Dialog, int Id) {
    PostMessageW(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(Dialog, Id)));
}

// Keys go down in the order given and up in reverse: {VK_CONTROL, 'T'} becomes Ctrl down, T down,
// T up, Ctrl up. SendInput delivers to whichever window has the keyboard focus, so the caller sets
// that first.
void PressKeys(std::initializer_list<WORD> Keys) {
    std::vector<INPUT> inputs;
    const auto key = [&](WORD Key, DWORD Flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = Key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(Key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = Flags;
        inputs.push_back(input);
    };
    for (const WORD each : Keys) {
        key(each, 0);
    }
    for (auto each = std::rbegin(Keys); each != std::rend(Keys); ++each) {
        key(*each, KEYEVENTF_KEYUP);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Asks for the focus of the thread that owns the window, since GetFocus sees only the calling
// thread's queue.
HWND FocusOf(HWND Window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(Window, nullptr), &info)) {
        return nullptr;
    }
    return info.hwndFocus;
}

std::wstring NameOf(HWND Window) {
    wchar_t name[1024] = {};
    const int length = GetWindowTextW(Window, name, static_cast<int>(std::size(name)));
    return std::wstring(name, static_cast<std::size_t>(std::max(length, 0)));
}

TViewerProcess::TViewerProcess(const std::filesystem::path& Executable,
                               const std::wstring& Arguments) {
    // The quotes keep a file name with spaces as one argument. Arguments are appended as they are,
    // so the caller quotes them where needed.
    std::wstring commandLine = L"\"" + Executable.filename().wstring() + L"\"";
    if (!Arguments.empty()) {
        commandLine += L" " + Arguments;
    }
    const std::wstring folder = Executable.parent_path().wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(Executable.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        0, nullptr, folder.c_str(), &startup, &fProcess)) {
        // Throwing here skips the destructor, which is right as there are no handles to close.
        throw std::runtime_error("cannot start the viewer");
    }
}

TViewerProcess::~TViewerProcess() {
    // A wait of zero only asks whether the process still runs. If so, it gets ten seconds to close
    // by itself before it is terminated.
    if (WaitForSingleObject(fProcess.hProcess, 0) == WAIT_TIMEOUT) {
        for (HWND window : TopLevelWindows()) {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
        if (WaitForSingleObject(fProcess.hProcess, 10000) == WAIT_TIMEOUT) {
            TerminateProcess(fProcess.hProcess, 1);
            WaitForSingleObject(fProcess.hProcess, 10000);
        }
    }
    CloseHandle(fProcess.hThread);
    CloseHandle(fProcess.hProcess);
}

std::vector<HWND> TViewerProcess::TopLevelWindows() const {
    struct TSearch {
        DWORD ProcessId;
        std::vector<HWND> Found;
    } search{fProcess.dwProcessId, {}};
    EnumWindows(
        [](HWND Window, LPARAM Data) -> BOOL {
            auto* const found = reinterpret_cast<TSearch*>(Data);
            DWORD process = 0;
            GetWindowThreadProcessId(Window, &process);
            if (process == found->ProcessId && IsWindowVisible(Window)) {
                found->Found.push_back(Window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// Returns null if no window matches in time. Unlike Children, the class must match in case too.
HWND TViewerProcess::WaitForWindow(const std::wstring& Class,
                                   const std::function<bool(const std::wstring&)>& Caption) {
    HWND found = nullptr;
    WaitFor([&] {
        for (HWND window : TopLevelWindows()) {
            if (ClassName(window) == Class && Caption(WindowText(window))) {
                found = window;
                return true;
            }
        }
        return false;
    });
    return found;
}

void TViewerProcess::WaitUntilIdle() const {
    WaitForInputIdle(fProcess.hProcess, 30000);
}

// Returns STILL_ACTIVE if the process has not ended within 30 seconds. The handles stay open for
// the destructor.
DWORD TViewerProcess::Close(HWND MainWindow) {
    PostMessageW(MainWindow, WM_CLOSE, 0, 0);
    WaitForSingleObject(fProcess.hProcess, 30000);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(fProcess.hProcess, &code);
    return code;
}

} // namespace vortelle::test
