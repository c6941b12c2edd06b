#include "win/ErrorBox.h"

#include "view/ViewTexts.h"

#include <vector>

namespace vortelle {

std::wstring ApplicationTitle(std::wstring_view ExecutablePath) {
    // The colon counts as a separator too, so a drive-relative path such as C:tool.exe still gives
    // tool.exe.
    const std::size_t slash = ExecutablePath.find_last_of(L"\\/:");
    std::wstring_view name =
        slash == std::wstring_view::npos ? ExecutablePath : ExecutablePath.substr(slash + 1);
    name = name.substr(0, name.find(L'.'));
    std::wstring title(name);
    if (title.empty()) {
        return title;
    }
    // A surrogate pair is one character: keep it whole.
    const std::size_t first = IS_HIGH_SURROGATE(title.front()) && title.size() > 1 ? 2 : 1;
    if (title.size() > first) {
        // The system's own lower case, as the user's locale knows it.
        CharLowerBuffW(title.data() + first, static_cast<DWORD>(title.size() - first));
    }
    return title;
}

std::wstring ApplicationTitle() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return L"Vortelle";
        }
        // A returned length equal to the buffer's size means that the path was cut, so only a
        // smaller one is accepted. Otherwise the buffer doubles, from 260 to 520 units and on.
        if (length < path.size()) {
            return ApplicationTitle(std::wstring_view(path.data(), length));
        }
        path.resize(path.size() * 2);
    }
}

void ShowErrorBox(HWND Owner, const std::exception_ptr& Error) noexcept {
    try {
        const std::u16string text = ErrorBoxText(ErrorMessage(Error));
        const std::wstring title = ApplicationTitle();
        MessageBoxW(Owner, reinterpret_cast<LPCWSTR>(text.c_str()), title.c_str(),
                    MB_OK | MB_ICONERROR);
    } catch (...) {
        // No memory left even for the box: the command has ended and the
        // program runs on.
    }
}

} // namespace vortelle
