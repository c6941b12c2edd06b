#include "win/Clipboard.h"

#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"

#include <algorithm>
#include <new>

namespace vortelle {

void PutTextOnClipboard(HWND Owner, std::u16string_view Shown) {
    const std::size_t units =
        Shown.size() + static_cast<std::size_t>(std::count(Shown.begin(), Shown.end(), u'\n')) + 1;
    const std::size_t bytes = units * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    auto* out = memory != nullptr ? static_cast<wchar_t*>(GlobalLock(memory)) : nullptr;
    if (out == nullptr) {
        GlobalFree(memory);
        throw std::bad_alloc();
    }
    std::size_t at = 0;
    for (const char16_t unit : Shown) {
        if (unit == u'\n') {
            out[at++] = L'\r';
        }
        out[at++] = static_cast<wchar_t>(unit);
    }
    out[at] = L'\0';
    GlobalUnlock(memory);
    const auto discard = [&] {
        if (void* left = GlobalLock(memory)) {
            SecureWipe(left, bytes);
            GlobalUnlock(memory);
        }
        GlobalFree(memory);
    };
    // Another program may hold the clipboard for a moment.
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
        opened = OpenClipboard(Owner) != FALSE;
        if (!opened) {
            Sleep(10);
        }
    }
    if (!opened) {
        discard();
        throw Exception("Cannot open the clipboard");
    }
    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        discard();
    }
    CloseClipboard();
}

} // namespace vortelle
