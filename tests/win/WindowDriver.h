#pragma once

// Drives the real viewer from a test process, as a user would: starts a copy
// of the executable in a folder of its own, finds its windows, clicks, types
// into dialogs and reads what the windows show. Every wait is for a
// condition, with a timeout.

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle::test {

// Polls Condition until it holds or Timeout has passed; whether it held.
bool WaitFor(const std::function<bool()>& Condition,
             std::chrono::milliseconds Timeout = std::chrono::seconds(30));

// What a window shows (WM_GETTEXT, with a timeout) and its class name.
std::wstring WindowText(HWND Window);
std::wstring ClassName(HWND Window);

// The children of Parent (all levels) of class Class.
std::vector<HWND> Children(HWND Parent, const std::wstring& Class);

// Presses a dialog's button with the given control id, as a click would.
void PressButton(HWND Dialog, int Id);

// Types Keys as the keyboard would (SendInput): each pressed in turn, then
// released in the reverse order, so {VK_CONTROL, 'L'} is Ctrl+L. The keys go
// to the foreground window's focus.
void PressKeys(std::initializer_list<WORD> Keys);

// The window with the keyboard focus in Window's thread (of any process).
HWND FocusOf(HWND Window);

// The name of a window of another process as the system keeps it
// (GetWindowTextW, which sends no message across processes): the views'
// badges, where WM_GETTEXT gives their rows.
std::wstring NameOf(HWND Window);

class TViewerProcess {
public:
    // Starts Executable with the command line "<name> Arguments" in its own
    // folder (the current folder of the process).
    TViewerProcess(const std::filesystem::path& Executable, const std::wstring& Arguments = {});
    // Closes the viewer if it still runs (ending it after a timeout).
    ~TViewerProcess();
    TViewerProcess(const TViewerProcess&) = delete;
    TViewerProcess& operator=(const TViewerProcess&) = delete;

    DWORD ProcessId() const noexcept { return fProcess.dwProcessId; }
    // The process's visible top-level window of class Class whose caption
    // passes Caption, once there is one; nullptr after the timeout.
    HWND WaitForWindow(
        const std::wstring& Class, const std::function<bool(const std::wstring&)>& Caption =
                                       [](const std::wstring&) { return true; });
    // The visible top-level windows of the process.
    std::vector<HWND> TopLevelWindows() const;
    // Waits until the process waits for input with nothing to do.
    void WaitUntilIdle() const;
    // Closes the main window and gives the exit code (STILL_ACTIVE when the
    // process did not end in time).
    DWORD Close(HWND MainWindow);

private:
    PROCESS_INFORMATION fProcess{};
};

} // namespace vortelle::test
