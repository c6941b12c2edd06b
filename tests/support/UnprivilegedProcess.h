#pragma once

// Starts a program as a user without privileges, with core dumps allowed,
// and looks at it from outside through /proc: whether the other processes of
// that user could reach its memory, and whether a crash leaves a core file.
// Root runs the program as "nobody" through setpriv; anyone else runs it as
// themselves.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vortelle::test {

// setpriv's path, or an empty string when it is not installed.
inline std::string FindSetpriv() {
    const char* const path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/setpriv";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Why a program cannot be run without privileges here, or an empty string
// when it can.
inline std::string UnprivilegedRunUnavailable() {
    if (::getuid() != 0) {
        return {};
    }
    if (FindSetpriv().empty()) {
        return "setpriv (util-linux) is not installed";
    }
    if (::getpwnam("nobody") == nullptr) {
        return "there is no user \"nobody\"";
    }
    return {};
}

// The user an unprivileged program runs as.
inline uid_t UnprivilegedUser() {
    if (::getuid() != 0) {
        return ::getuid();
    }
    const passwd* const nobody = ::getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_uid : 65534;
}

// A fresh folder under /tmp that everyone may enter and write in, removed
// with everything in it at the end.
class TOpenFolder {
public:
    TOpenFolder() {
        char pattern[] = "/tmp/vortelle-guard-XXXXXX";
        if (::mkdtemp(pattern) == nullptr || ::chmod(pattern, 0777) != 0) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        fPath = pattern;
    }
    ~TOpenFolder() {
        std::error_code error;
        std::filesystem::remove_all(fPath, error);
    }
    TOpenFolder(const TOpenFolder&) = delete;
    TOpenFolder& operator=(const TOpenFolder&) = delete;

    const std::filesystem::path& Path() const { return fPath; }

    // The names of the files in the folder.
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(fPath)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path fPath;
};

// Copies the program at From into Folder, where every user may run it (the
// build tree need not be open to them), and gives the copy's path.
inline std::string CopyProgram(const std::string& From, const std::filesystem::path& Folder) {
    const std::filesystem::path to = Folder / std::filesystem::path(From).filename();
    std::filesystem::copy_file(From, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms(0755));
    return to.string();
}

// A file that every user may read.
inline std::string WriteReadable(const std::filesystem::path& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
    std::filesystem::permissions(Path, std::filesystem::perms(0644));
    return Path.string();
}

struct TStartOptions {
    std::filesystem::path Folder = {};         // working folder; empty: this one
    std::vector<std::string> Environment = {}; // "NAME=value", in place of NAME
    bool Unprivileged = true;                  // else as the user of this process
    bool CoreUnlimited = true;                 // core file size limit unlimited
    // Runs in the child just before it starts the program; false ends the
    // child with exit code 125. Only async-signal-safe calls.
    std::function<bool()> BeforeExec = {};
};

// A child process with its standard input, output and error on pipes; it
// is killed and reaped when the object goes, if it still runs.
class TChildProcess {
public:
    static constexpr int kBeforeExecFailed = 125;

    TChildProcess(const std::vector<std::string>& Args, const TStartOptions& Options) {
        std::vector<std::string> args;
        const bool drop = Options.Unprivileged && ::getuid() == 0;
        if (drop) {
            args = {FindSetpriv(), "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
        }
        args.insert(args.end(), Args.begin(), Args.end());
        std::vector<std::string> env = Options.Environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& extra : Options.Environment) {
                replaced = replaced || extra.substr(0, extra.find('=')) == name;
            }
            if (!replaced) {
                env.push_back(entry);
            }
        }
        std::vector<char*> argv, envp;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        const std::string folder = Options.Folder.string();

        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        fPid = ::fork();
        if (fPid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            rlimit core{RLIM_INFINITY, RLIM_INFINITY};
            if (Options.CoreUnlimited && ::setrlimit(RLIMIT_CORE, &core) != 0) {
                // Without privileges: as far as the hard limit allows.
                ::getrlimit(RLIMIT_CORE, &core);
                core.rlim_cur = core.rlim_max;
                ::setrlimit(RLIMIT_CORE, &core);
            }
            if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
                _exit(126);
            }
            if (Options.BeforeExec && !Options.BeforeExec()) {
                _exit(kBeforeExecFailed);
            }
            ::execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        fIn = in[1];
        fOut = out[0];
        fErr = err[0];
        ::signal(SIGPIPE, SIG_IGN);
    }

    ~TChildProcess() {
        if (fStatus == -1) {
            ::kill(fPid, SIGKILL);
            ::waitpid(fPid, &fStatus, 0);
        }
        for (const int fd : {fIn, fOut, fErr}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return fPid; }

    // Writes all of Bytes to its standard input; false when it cannot.
    bool Write(const std::string& Bytes) {
        std::size_t done = 0;
        while (done < Bytes.size()) {
            const ssize_t n = ::write(fIn, Bytes.data() + done, Bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads its standard output until Size bytes have come, it is closed or
    // Timeout has passed, and gives what came.
    std::string ReadOutput(std::size_t Size, std::chrono::milliseconds Timeout) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + Timeout;
        char buffer[4096];
        while (text.size() < Size) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{fOut, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) == 0) {
                break;
            }
            const ssize_t n = ::read(fOut, buffer, std::min(sizeof buffer, Size - text.size()));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    // Waits until its main thread sleeps in poll(), as an event loop with
    // nothing to do does; false when Timeout passes first or it ends.
    bool WaitUntilIdleInPoll(std::chrono::milliseconds Timeout) {
        const auto deadline = std::chrono::steady_clock::now() + Timeout;
        const std::string path = "/proc/" + std::to_string(fPid) + "/syscall";
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (fStatus != -1 || ::waitpid(fPid, &status, WNOHANG) == fPid) {
                fStatus = fStatus != -1 ? fStatus : status;
                return false;
            }
            // The number of the system call it waits in, or "running".
            std::string call;
            std::ifstream(path) >> call;
#if defined(SYS_poll)
            if (call == std::to_string(SYS_poll)) {
                return true;
            }
#endif
            if (call == std::to_string(SYS_ppoll)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Sends Signal, again every two seconds until it ends (under valgrind
    // one was seen to be lost), and gives the wait status. Killed outright
    // if it is still there after two minutes.
    int KillAndWait(int Signal) {
        const auto start = std::chrono::steady_clock::now();
        for (int tick = 0; fStatus == -1; ++tick) {
            if (tick % 100 == 0) {
                const bool late =
                    std::chrono::steady_clock::now() - start > std::chrono::minutes(2);
                ::kill(fPid, late ? SIGKILL : Signal);
            }
            int status = 0;
            const pid_t ended = ::waitpid(fPid, &status, WNOHANG);
            if (ended == fPid) {
                fStatus = status;
            } else if (ended < 0 && errno != EINTR) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return fStatus;
    }
    int Wait() {
        if (fStatus == -1) {
            while (::waitpid(fPid, &fStatus, 0) < 0 && errno == EINTR) {
            }
        }
        return fStatus;
    }

    // What it wrote on standard error; waits for the end of it.
    std::string Err() {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fErr, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        }
        return text;
    }

private:
    pid_t fPid = -1;
    int fStatus = -1;
    int fIn = -1;
    int fOut = -1;
    int fErr = -1;
};

// The owner of /proc/<Pid>/<Entry>, or -1 when it cannot be seen.
inline long ProcOwner(pid_t Pid, const std::string& Entry) {
    struct stat info {};
    const std::string path = "/proc/" + std::to_string(Pid) + (Entry.empty() ? "" : "/" + Entry);
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_uid) : -1;
}

// The real user of the process, from /proc/<Pid>/status, or -1.
inline long ProcessUser(pid_t Pid) {
    std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            return std::stol(line.substr(4));
        }
    }
    return -1;
}

// Whether a process of the unprivileged user may trace the process Pid, as a
// debugger attaching to it would: 0 when it may, else the errno refusing it.
inline int TraceRefusal(pid_t Pid) {
    const uid_t user = UnprivilegedUser();
    const pid_t tracer = ::fork();
    if (tracer == 0) {
        if (::getuid() != user &&
            (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)) {
            _exit(255);
        }
        // A seized process is not stopped, and is let go when the tracer ends.
        _exit(::ptrace(PTRACE_SEIZE, Pid, nullptr, nullptr) == 0 ? 0 : errno);
    }
    int status = 0;
    ::waitpid(tracer, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The soft and hard "Max core file size" of /proc/<Pid>/limits, e.g. "0 0".
inline std::string CoreLimits(pid_t Pid) {
    std::ifstream limits("/proc/" + std::to_string(Pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.rfind("Max core file size", 0) == 0) {
            std::stringstream columns(line.substr(18));
            std::string soft, hard;
            columns >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return "(not found)";
}

// Why a crash of a program started as above would not leave a core file in
// its working folder anyway, so that the absence of one proves nothing; or
// an empty string when it would. cat(1), which leaves dumps alone, is
// crashed to find out.
inline std::string CoresNotLeftInWorkingFolder() {
    std::string pattern;
    std::getline(std::ifstream("/proc/sys/kernel/core_pattern"), pattern);
    if (pattern != "core") {
        return "core files go to \"" + pattern + "\", not to the working folder as \"core\"";
    }
    const TOpenFolder folder;
    TChildProcess cat({"/bin/cat"}, {.Folder = folder.Path()});
    if (!cat.Write("ready\n") || cat.ReadOutput(6, std::chrono::seconds(60)) != "ready\n") {
        return "cat could not be run as a user without privileges";
    }
    cat.KillAndWait(SIGSEGV);
    if (folder.List().empty()) {
        return "a crash of cat left no core file either";
    }
    return {};
}

// Expects what other processes of the unprivileged user find of Pid, a
// program started as above: with Guarded, the files under its /proc/<pid>
// (which would be that user's) belong to root because it is not dumpable,
// ptrace refuses the user's other processes, and its core limit is 0.
inline void ExpectMemoryGuarded(pid_t Pid, bool Guarded) {
    ASSERT_EQ(ProcessUser(Pid), UnprivilegedUser());
    for (const char* entry : {"mem", "environ", "maps", "fd"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(ProcOwner(Pid, entry), Guarded ? 0 : UnprivilegedUser());
    }
    EXPECT_EQ(TraceRefusal(Pid), Guarded ? EPERM : 0);
    EXPECT_EQ(CoreLimits(Pid), Guarded ? "0 0" : "unlimited unlimited");
}

// Crashes Program, a program started as above in Folder, with SIGSEGV and
// expects a core file there exactly when it is not Guarded.
inline void ExpectCrashLeavesNoCore(TChildProcess& Program, const TOpenFolder& Folder,
                                    bool Guarded) {
    const int status = Program.KillAndWait(SIGSEGV);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Folder.List().empty(), Guarded);
}

} // namespace vortelle::test
