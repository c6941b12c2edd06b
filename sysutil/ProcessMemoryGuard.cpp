#include "sysutil/ProcessMemoryGuard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>
#elif defined(_WIN32)
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#endif

namespace vortelle {

namespace {

#if defined(_WIN32)
// What other processes of the user may still do with this one: wait for it,
// ask its name and state, end it. Reading or writing its memory, starting a
// thread in it, suspending it or taking its handles is denied to everyone;
// the process's own pseudo handle keeps every right.
// WER_FAULT_REPORTING_NO_UI of werapi.h, whose MinGW copy does not compile
// on its own.
constexpr DWORD WerFaultReportingNoUi = 0x20;

constexpr const wchar_t* ProcessDacl = L"D:P(D;;0x87A;;;WD)(A;;0x101001;;;WD)";

// Keeps Windows Error Reporting from showing a crash dialog or writing a dump
// of the process, where the system offers it: older systems and wine may lack
// these calls, which then are simply not made.
void ExcludeFromErrorReporting() {
    if (const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        using TWerSetFlags = HRESULT(WINAPI*)(DWORD);
        if (const auto setFlags = reinterpret_cast<TWerSetFlags>(
                reinterpret_cast<void*>(::GetProcAddress(kernel, "WerSetFlags")))) {
            setFlags(WerFaultReportingNoUi);
        }
    }
    if (const HMODULE wer = ::LoadLibraryExW(L"wer.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        using TWerAddExcluded = HRESULT(WINAPI*)(PCWSTR, BOOL);
        if (const auto addExcluded = reinterpret_cast<TWerAddExcluded>(
                reinterpret_cast<void*>(::GetProcAddress(wer, "WerAddExcludedApplication")))) {
            wchar_t path[MAX_PATH + 1] = {};
            const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
            if (length != 0 && length < MAX_PATH) {
                addExcluded(path, FALSE);
            }
        }
    }
}

// Takes every step even when one fails; gives the error code of the first
// step that failed, or 0 when all of them worked.
DWORD SwitchOffDumps() {
#if defined(VORTELLE_ALLOW_CORE_DUMPS)
    return 0;
#else
    // No "program has stopped working" box and no critical-error dialog
    // that would hold the crashed process, and its memory, for a dump.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ExcludeFromErrorReporting();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(ProcessDacl, SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        return ::GetLastError();
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    DWORD error = 0;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
        error = ::GetLastError();
    } else {
        error = ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr);
    }
    ::LocalFree(descriptor);
    return error;
#endif
}

std::string Description(DWORD Error) {
    char* buffer = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Error, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text = length == 0 ? "error " + std::to_string(Error) : std::string(buffer, length);
    ::LocalFree(buffer);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 32 || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}
#else
// Takes every step even when one fails; gives the errno of the first step
// that failed, or 0 when all of them worked.
int SwitchOffDumps() {
#if defined(VORTELLE_ALLOW_CORE_DUMPS)
    return 0;
#elif defined(__linux__)
    int error = 0;
    // A non-dumpable process writes no core file, and its /proc/<pid>
    // entries belong to root, so ptrace and /proc/<pid>/mem refuse the
    // other processes of its user.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        error = errno;
    }
    // With fs.suid_dumpable=2 the kernel still hands the core of a
    // non-dumpable process to a core_pattern pipe; such handlers
    // (systemd-coredump) store nothing for a limit of zero. The hard limit
    // too, so nothing later in the process can raise it again.
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0 && error == 0) {
        error = errno;
    }
    return error;
#else
#error "GuardProcessMemory has no implementation for this system"
#endif
}

#endif

} // namespace

void GuardProcessMemory(const char* ProgramName) noexcept {
#if defined(_WIN32)
    if (const DWORD error = SwitchOffDumps(); error != 0) {
        try {
            std::fprintf(stderr, "%s: cannot switch off core dumps: %s\n", ProgramName,
                         Description(error).c_str());
        } catch (...) {
            std::fprintf(stderr, "%s: cannot switch off core dumps\n", ProgramName);
        }
    }
#else
    if (const int error = SwitchOffDumps(); error != 0) {
        std::fprintf(stderr, "%s: cannot switch off core dumps: %s\n", ProgramName,
                     std::strerror(error));
    }
#endif
}

} // namespace vortelle
