#include "sysutil/SystemUtils.h"

#include "sysutil/VersionInfo.h"

#include <cstdint>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// The version functions called here are this project's (sysutil/VersionInfo.h).
#undef GetFileVersionInfoSize
#undef GetFileVersionInfo
#undef VerQueryValue
#endif

namespace vortelle {

namespace {

#ifndef _WIN32
// The running executable itself: opening this link reaches the very file the
// process runs, even when its path has since been removed or replaced.
const char* const SelfExe = "/proc/self/exe";
#endif

Text VersionText(const TFixedFileInfo& Info) {
    const std::string text = std::to_string(Info.dwFileVersionMS >> 16) + "." +
                             std::to_string(Info.dwFileVersionMS & 0xFFFF) + "." +
                             std::to_string(Info.dwFileVersionLS >> 16) + "." +
                             std::to_string(Info.dwFileVersionLS & 0xFFFF);
    return Text(text.begin(), text.end());
}

} // namespace

Text GetFileVersionText(const std::filesystem::path& FileName) {
    const Text none = u"0.0.0.0";
    try {
        if (FileName.native().find('\0') != std::string::npos) {
            return none; // no file has such a name; the system would cut it short
        }
#ifdef _WIN32
        const std::filesystem::path path = FileName.empty() ? ExecutablePath() : FileName;
#else
        const std::filesystem::path path = FileName.empty() ? SelfExe : FileName;
#endif
        const std::uint32_t size = GetFileVersionInfoSize(path);
        if (size == 0) {
            return none;
        }
        std::vector<std::uint8_t> block(size);
        TFixedFileInfo info{};
        if (!GetFileVersionInfo(path, block) || !VerQueryValue(block, u"\\", info)) {
            return none;
        }
        return VersionText(info);
    } catch (const std::exception&) {
        // Only running out of memory can get here; a version is never worth an error.
        return none;
    }
}

std::filesystem::path ExecutablePath() {
#ifdef _WIN32
    // The module's file name, in a buffer grown until the name fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        if (name.size() >= 32768) {
            return {};
        }
        name.resize(name.size() * 2);
    }
#else
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink(SelfExe, error);
    if (error) {
        return {};
    }
    return path;
#endif
}

} // namespace vortelle
