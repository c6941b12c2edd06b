/*
 * Copies the arguments into strings the caller owns; on Windows, Argv serves only when the wide
 * command line cannot be split.
 */
#include "cli/ProgramArguments.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace vortelle {

std::vector<std::string> ProgramArguments(int Argc, char** Argv) {
#ifdef _WIN32
    int count = 0;
    LPWSTR* const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> arguments;
        for (int i = 1; i < count; ++i) {
            const int units = static_cast<int>(::wcslen(wide[i]));
            // The first call only measures. As units leaves out the terminator, size does too.
            const int size =
                ::WideCharToMultiByte(CP_UTF8, 0, wide[i], units, nullptr, 0, nullptr, nullptr);
            std::string argument(static_cast<std::size_t>(std::max(size, 0)), '\0');
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], units, argument.data(), size, nullptr,
                                  nullptr);
            arguments.push_back(std::move(argument));
        }
        ::LocalFree(wide);
        return arguments;
    }
#endif
    // Both ends are clamped, so an Argc of 0 gives an empty range.
    return std::vector<std::string>(Argv + std::min(Argc, 1), Argv + std::max(Argc, 0));
}

} // namespace vortelle
