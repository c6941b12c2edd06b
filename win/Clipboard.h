#pragma once

// The clipboard of the Win32 views: text as CF_UNICODETEXT, its "\n" line
// breaks as CR LF, as Windows programs paste it.

#include <string_view>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle {

// Puts Shown on the clipboard for Owner. A copy the clipboard did not take is
// wiped before it is freed. Throws std::bad_alloc, and Exception when the
// clipboard stays held by another program.
void PutTextOnClipboard(HWND Owner, std::u16string_view Shown);

} // namespace vortelle
