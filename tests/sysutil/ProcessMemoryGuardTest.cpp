// GuardProcessMemory seen from inside a process: afterwards the process is
// not dumpable and its core file size limit is zero, soft and hard. A build
// configured with VORTELLE_ALLOW_CORE_DUMPS=ON leaves both as they were.
// Either way nothing is written on standard error. The programs themselves
// are looked at from outside in the command-line and viewer suites.

#include "sysutil/ProcessMemoryGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#else
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vortelle {
namespace {

#ifdef _WIN32
// On Windows the guard is looked at in this process itself: no crash dialog
// or fault report box, and a DACL that denies reading and writing the
// process's memory to everyone (who then cannot open it for that).
TEST(ProcessMemoryGuard, SwitchesOffCrashDialogsAndMemoryAccessOrInADeveloperBuildLeavesThemAlone) {
    const UINT modeBefore = ::GetErrorMode();
    testing::internal::CaptureStderr();
    GuardProcessMemory("sysutil_tests");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const UINT mode = ::GetErrorMode();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    bool deniesMemory = false;
    ACL_SIZE_INFORMATION size{};
    if (dacl != nullptr && ::GetAclInformation(dacl, &size, sizeof size, AclSizeInformation)) {
        for (DWORD i = 0; i < size.AceCount; ++i) {
            void* ace = nullptr;
            if (::GetAce(dacl, i, &ace) &&
                static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_DENIED_ACE_TYPE) {
                const ACCESS_MASK mask = static_cast<ACCESS_DENIED_ACE*>(ace)->Mask;
                deniesMemory = deniesMemory || (mask & (PROCESS_VM_READ | PROCESS_VM_WRITE)) ==
                                                   (PROCESS_VM_READ | PROCESS_VM_WRITE);
            }
        }
    }
    ::LocalFree(descriptor);
#if defined(VORTELLE_ALLOW_CORE_DUMPS)
    EXPECT_EQ(mode, modeBefore);
    EXPECT_FALSE(deniesMemory);
#else
    static_cast<void>(modeBefore);
    EXPECT_EQ(mode & (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX),
              static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));
    EXPECT_TRUE(deniesMemory);
#endif
}
#else

struct TState {
    int Dumpable = -1;
    rlim_t SoftCore = 0;
    rlim_t HardCore = 0;
};

TState CurrentState() {
    TState state;
    state.Dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    state.SoftCore = core.rlim_cur;
    state.HardCore = core.rlim_max;
    return state;
}

struct TGuarded {
    TState Before;
    TState After;
    std::string Err;
    int Status = -1;
};

std::string ReadAll(int Fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(Fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The guard cannot be undone, so it runs in a child process, whose soft core
// limit is first raised to the hard one so that a change can be seen.
TGuarded GuardInChild() {
    int result[2], err[2];
    if (::pipe2(result, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
        ::dup2(err[1], STDERR_FILENO);
        TState states[2];
        states[0] = CurrentState();
        GuardProcessMemory("guard-test");
        states[1] = CurrentState();
        const bool sent = ::write(result[1], states, sizeof states) == sizeof states;
        _exit(sent ? 0 : 1);
    }
    ::close(result[1]);
    ::close(err[1]);
    TGuarded guarded;
    const std::string states = ReadAll(result[0]);
    guarded.Err = ReadAll(err[0]);
    ::close(result[0]);
    ::close(err[0]);
    ::waitpid(pid, &guarded.Status, 0);
    if (states.size() == 2 * sizeof(TState)) {
        std::memcpy(&guarded.Before, states.data(), sizeof(TState));
        std::memcpy(&guarded.After, states.data() + sizeof(TState), sizeof(TState));
    }
    return guarded;
}

TEST(ProcessMemoryGuard, SwitchesOffDumpsOrInADeveloperBuildLeavesThemAlone) {
    const TGuarded guarded = GuardInChild();
    ASSERT_TRUE(WIFEXITED(guarded.Status) && WEXITSTATUS(guarded.Status) == 0);
    ASSERT_EQ(guarded.Before.Dumpable, 1);
    ASSERT_NE(guarded.Before.SoftCore, 0u) << "the core limit could not be raised to watch it fall";
    EXPECT_EQ(guarded.Err, "");
#if defined(VORTELLE_ALLOW_CORE_DUMPS)
    EXPECT_EQ(guarded.After.Dumpable, 1);
    EXPECT_EQ(guarded.After.SoftCore, guarded.Before.SoftCore);
    EXPECT_EQ(guarded.After.HardCore, guarded.Before.HardCore);
#else
    EXPECT_EQ(guarded.After.Dumpable, 0);
    EXPECT_EQ(guarded.After.SoftCore, 0u);
    // The hard limit too: nothing later in the process may raise it again.
    EXPECT_EQ(guarded.After.HardCore, 0u);
#endif
}

#endif

} // namespace
} // namespace vortelle
