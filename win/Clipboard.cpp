/*
 * Copies text into a movable global block and hands that block to the clipboard. The block is
 * filled before the clipboard is opened, so the clipboard is held only briefly and its old content
 * survives a failed allocation.
 */
#include "win/Clipboard.h"

#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"
#include "view/EditText.h"

#include <cstring>
#include <new>

namespace vortelle {

void PutTextOnClipboard(HWND Owner, std::u16string_view Shown) {
    const TWiped<std::u16string> text = WithCrLf(Shown);
    // The terminating null is counted, as CF_UNICODETEXT needs it: "ab" takes 6 bytes.
    const std::size_t bytes = (text->size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* out = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (out == nullptr) {
        GlobalFree(memory);
        throw std::bad_alloc();
    }
    std::memcpy(out, text->c_str(), bytes);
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
    // Once this succeeds the system owns the block, so it is discarded only on failure.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        discard();
    }
    CloseClipboard();
}

} // namespace vortelle
