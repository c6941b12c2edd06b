#pragma once

// The viewer's default error handler on Windows. No exception may unwind
// through a frame of the system's (a window or dialog procedure, a message
// box's own loop): every procedure catches at its entry through Guarded and
// hands the error to ShowErrorBox, which shows it and returns to the message
// loop; the program runs on.

#include <exception>
#include <string>
#include <string_view>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle {

// The title of error boxes: the executable's file name without folder, cut at
// its first ".", its first character unchanged and all others in lower case
// ("MY.VIEWER.EXE" gives "My").
std::wstring ApplicationTitle(std::wstring_view ExecutablePath);
// The running executable's ApplicationTitle.
std::wstring ApplicationTitle();

// Shows Error in a message box (OK button, error icon, ApplicationTitle() as
// title, ErrorBoxText(ErrorMessage(Error)) of view/ViewTexts as text), owned
// by Owner (may be null), and returns when the user has closed it. Never
// throws.
void ShowErrorBox(HWND Owner, const std::exception_ptr& Error) noexcept;

// Runs Step and returns its result; an exception it throws is shown by
// ShowErrorBox (owned by Owner) and Fallback returned instead. Every window
// and dialog procedure runs its work through this.
template <class F, class R> R Guarded(HWND Owner, R Fallback, F&& Step) noexcept {
    try {
        return Step();
    } catch (...) {
        ShowErrorBox(Owner, std::current_exception());
        return Fallback;
    }
}

} // namespace vortelle
