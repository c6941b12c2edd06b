#pragma once

// A view's badges as its window's name. The views answer WM_GETTEXT with the
// rows they show; the name set here is what another process reads with
// GetWindowTextW (which sends no message across processes), so that the
// badges painted can be read from outside as well.

#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle {

// Names Window after Badges (lines joined by CR LF) when they differ from
// Named, the name last set, which then takes them.
inline void NameAfterBadges(HWND Window, std::u16string& Named, const std::u16string& Badges) {
    if (Badges != Named) {
        Named = Badges;
        DefWindowProcW(Window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Named.c_str()));
    }
}

} // namespace vortelle
