#include "sysutil/ProcessMemoryGuard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace vortelle {

namespace {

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
    // The Windows branch goes here: keep Windows Error Reporting from writing
    // a dump of the process (SetErrorMode, WerAddExcludedApplication), and
    // take debugging and memory access away from other processes through the
    // process's DACL (SetSecurityInfo). Until it is written, such a build
    // stops here rather than run unguarded.
#error "GuardProcessMemory has no implementation for this system"
#endif
}

} // namespace

void GuardProcessMemory(const char* ProgramName) noexcept {
    if (const int error = SwitchOffDumps(); error != 0) {
        std::fprintf(stderr, "%s: cannot switch off core dumps: %s\n", ProgramName,
                     std::strerror(error));
    }
}

} // namespace vortelle
