/*
 * Runs a child program with its standard streams on pipes, feeding it input while collecting both
 * outputs, and kills it when the time is up. RunProcess exists twice, chosen at build time: on
 * Windows three threads serve the pipes, elsewhere a single poll loop does. Either way all the
 * pipes must be served at the same time, because a program blocked on a full output pipe may stop
 * reading its input. The parent also has to close its copies of the child's pipe ends, or the
 * outputs would never come to an end.
 */
#include "tests/support/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace vortelle::test {

#ifdef _WIN32
namespace {

std::wstring Wide(const std::string& Text) {
    // MultiByteToWideChar fails for a length of 0, so empty text is answered here.
    if (Text.empty()) {
        return {};
    }
    // The first call only measures and the second fills. As the length is given explicitly, no
    // terminating null is counted.
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), wide.data(),
                          size);
    return wide;
}

// One argument quoted as the C runtime's command line parser reads it back.
std::wstring Quoted(const std::wstring& Argument) {
    // An empty argument needs its quotes, or it would vanish from the command line. Backslashes
    // alone need none: C:\dir stays as it is.
    if (!Argument.empty() && Argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return Argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : Argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote. There a run of n becomes 2n + 1, the last
        // one escaping the quote, so one backslash and a quote come out as three and the quote;
        // before other characters the run is kept.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows, so a run at the end is doubled to keep it from escaping that
    // quote.
    out.append(2 * backslashes, L'\\');
    out += L'"';
    return out;
}

// Reads a pipe to its end on a thread of its own, so that neither output
// can fill up and stall the program.
void Drain(HANDLE Pipe, std::string& Out) {
    char buffer[65536];
    DWORD got = 0;
    // ReadFile fails once every write end is closed and the pipe is empty, which ends the loop.
    while (::ReadFile(Pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        Out.append(buffer, got);
    }
}

} // namespace

TProcessResult RunProcess(const std::vector<std::string>& Args, const std::string& Input,
                          std::chrono::milliseconds Timeout,
                          const std::vector<std::string>& Environment) {
    // Makes both ends of each pipe inheritable, so the parent's ends are taken out again below. A
    // child holding inWrite itself would never see the end of its input.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!::CreatePipe(&inRead, &inWrite, &inherit, 0) ||
        !::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    // The parent's ends stay here.
    ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine;
    for (const std::string& arg : Args) {
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(Wide(arg));
    }
    // The current environment with the extra entries after it; a later
    // entry of the same name wins, so earlier ones of that name are left out.
    std::wstring environment;
    // The search for '=' starts at 1 because Windows keeps entries such as "=C:=C:\dir", whose
    // names begin with that sign.
    const auto nameOf = [](const std::wstring& Entry) {
        return Entry.substr(0, Entry.find(L'=', 1));
    };
    std::vector<std::wstring> extra;
    for (const std::string& entry : Environment) {
        extra.push_back(Wide(entry));
    }
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        // The block is a row of null-terminated strings, closed by an empty one.
        for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
            const std::wstring entry(e);
            if (std::none_of(extra.begin(), extra.end(), [&](const std::wstring& Extra) {
                    return ::_wcsicmp(nameOf(Extra).c_str(), nameOf(entry).c_str()) == 0;
                })) {
                environment += entry + L'\0';
            }
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const std::wstring& entry : extra) {
        environment += entry + L'\0';
    }
    environment += L'\0';

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence data() of a string that is not const.
    // The child's pipe ends are closed right after, whether it started or not.
    const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                                          environment.data(), nullptr, &startup, &process);
    ::CloseHandle(inRead);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (!started) {
        ::CloseHandle(inWrite);
        ::CloseHandle(outRead);
        ::CloseHandle(errRead);
        throw std::runtime_error("CreateProcessW failed");
    }
    TProcessResult result;
    // Ends early when a write fails, as when the program has closed its input. Closing inWrite
    // afterwards is what tells the program that the input is over.
    std::thread writer([&] {
        std::size_t done = 0;
        DWORD wrote = 0;
        while (done < Input.size() &&
               ::WriteFile(inWrite, Input.data() + done,
                           static_cast<DWORD>(std::min<std::size_t>(Input.size() - done, 1 << 16)),
                           &wrote, nullptr)) {
            done += wrote;
        }
        ::CloseHandle(inWrite);
    });
    std::thread out([&] { Drain(outRead, result.Out); });
    std::thread err([&] { Drain(errRead, result.Err); });
    if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(Timeout.count())) !=
        WAIT_OBJECT_0) {
        result.TimedOut = true;
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    // The threads use result and the pipe handles, so they must be done before the handles are
    // closed and result is returned.
    writer.join();
    out.join();
    err.join();
    DWORD code = 0;
    // After a timeout the code would be the 1 given to TerminateProcess, so ExitCode stays -1.
    if (!result.TimedOut && ::GetExitCodeProcess(process.hProcess, &code)) {
        result.ExitCode = static_cast<int>(code);
    }
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return result;
}

#else

TProcessResult RunProcess(const std::vector<std::string>& Args, const std::string& Input,
                          std::chrono::milliseconds Timeout,
                          const std::vector<std::string>& Environment) {
    int in[2], out[2], err[2];
    // With O_CLOEXEC the child loses the original descriptors at execve and keeps just the copies
    // made by dup2, which do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.insert(env.end(), Environment.begin(), Environment.end());
    // These point into Args and env, so neither may change before execve. They are built before
    // fork, which leaves the child nothing to allocate.
    std::vector<char*> argv, envp;
    for (const auto& a : Args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (const auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; the caller then sees exit code 127. _exit leaves alone
        // the stdio buffers copied from the parent.
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);

    TProcessResult result;
    std::size_t written = 0;
    int inFd = in[1];
    if (Input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    bool outOpen = true, errOpen = true;
    char buffer[65536];
    // Runs until both outputs are closed, not until the program exits, so output still in the
    // pipes is not lost.
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.TimedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // poll skips negative descriptors and leaves their revents at 0, so each stream keeps its
        // index after it is closed.
        pollfd fds[3] = {{outOpen ? out[0] : -1, POLLIN, 0},
                         {errOpen ? err[0] : -1, POLLIN, 0},
                         {inFd, POLLOUT, 0}};
        if (::poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // At the end of a pipe poll reports a hang-up and read gives 0, which closes that
            // stream for the loop.
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
            } else {
                (i == 0 ? result.Out : result.Err).append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (inFd >= 0 && fds[2].revents != 0) {
            // The descriptor does not block, so a large input goes out in pieces between reads.
            // With SIGPIPE ignored, writing to a program that closed its input returns -1 instead
            // of ending the test.
            const ssize_t n = ::write(inFd, Input.data() + written,
                                      std::min<std::size_t>(Input.size() - written, 65536));
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            if (n < 0 || written == Input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) {
        ::close(inFd);
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal, including the SIGKILL after a timeout, has no exit code and
    // leaves ExitCode at -1.
    if (WIFEXITED(status)) {
        result.ExitCode = WEXITSTATUS(status);
    }
    return result;
}

#endif

} // namespace vortelle::test
