#include "cli/Input.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <poll.h>
#endif

namespace vortelle {

namespace {

#ifndef _WIN32
// How long a named pipe may go without a writer before it is reported.
constexpr int kPipeWriterWaitMs = 1000;
#endif

testing_seam::TReadHook gReadHook;

// The path a name (UTF-8 on Windows, any bytes elsewhere) stands for.
std::filesystem::path PathOf(const std::string& Name) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(Name.begin(), Name.end()));
#else
    return std::filesystem::path(Name);
#endif
}

// The name as given, made absolute and lexically normal, its bytes kept
// (on Windows: as UTF-8).
std::string FullPath(const std::string& Name) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(PathOf(Name), error);
#ifdef _WIN32
    if (error) {
        return Name;
    }
    const std::u8string full = absolute.lexically_normal().u8string();
    return std::string(full.begin(), full.end());
#else
    return error ? Name : absolute.lexically_normal().string();
#endif
}

Exception CannotOpen(const std::string& Path, const std::string& Description) {
    return Exception("Cannot open file \"" + Path + "\". " + TrimDescription(Description));
}

Exception CannotRead(const std::string& Path, int ErrorCode) {
    return Exception("Cannot read file \"" + Path + "\". " + SystemErrorDescription(ErrorCode));
}

Exception BecameShorter(const std::string& Path) {
    return Exception("Stream read error: \"" + Path + "\" became shorter while it was read");
}

// A writer's times change as its write begins and its size as the bytes
// land, so a look between the two finds the same size with new times. A
// look that finds that looks again after this long: an append under way has
// grown the file by then, a file written over in place has not.
constexpr std::chrono::milliseconds kSettleTime{20};

// TFile opens the lexically normal path, in which "a/../b" is "b"; the system
// goes into a, following it if it is a symbolic link, and then to its parent.
// A name with ".." has its folder resolved by the system first, so that both
// mean the same file. Throws Exception when the folder cannot be resolved,
// with the reason open() would give.
std::filesystem::path SystemResolved(const std::string& Name, const std::string& Path) {
    const std::filesystem::path name = PathOf(Name);
    if (std::find(name.begin(), name.end(), "..") == name.end()) {
        return name;
    }
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::canonical(name.has_parent_path() ? name.parent_path() : ".", error);
    if (error) {
        throw CannotOpen(Path, SystemErrorDescription(error.value()));
    }
    return folder / name.filename();
}

} // namespace

TInput::TDescriptor::~TDescriptor() {
    if (fOwned) {
        ::close(fFd);
    }
}

void TInput::TDescriptor::Own(int Fd) noexcept {
    fFd = Fd;
    fOwned = true;
}

void TInput::TDescriptor::Borrow(int Fd) noexcept {
    fFd = Fd;
    fOwned = false;
}

TInput::TInput(const std::string& Name) {
    if (Name == "-") {
        fPath = "standard input";
        fFd.Borrow(STDIN_FILENO);
        return;
    }
    OpenFile(Name);
}

TInput::~TInput() {
    WipeEarly();
}

// The one place vortelle-cat opens a file, logs and the pass phrase file
// alike. A regular file is opened as every program opens one (TFile); a
// named pipe is told apart before anything opens it: a writer waiting in
// open() for a reader would be let go by a first opening that closes again,
// and could find no reader left when it writes.
void TInput::OpenFile(const std::string& Name) {
    fPath = FullPath(Name);
#ifndef _WIN32
    // Windows has no named pipes in its file system: only FIFOs need this.
    struct stat info {};
    if (::stat(Name.c_str(), &info) == 0 && S_ISFIFO(info.st_mode) && OpenPipe(Name)) {
        return;
    }
#endif
    try {
        fFile.emplace(SystemResolved(Name, fPath));
        fSeen = fFile->CurrentState();
    } catch (const EFOpenError& e) {
        // Devices and sockets are not logs: /dev/zero would never end.
        throw CannotOpen(fPath, e.NotRegularFile() ? "It is not a regular file or a pipe"
                                                   : e.Description());
    } catch (const EReadError& e) {
        throw CannotOpen(fPath, SystemErrorDescription(e.ErrorCode()));
    }
}

#ifndef _WIN32
// Opens the named pipe Name, never blocking, and waits a moment for its
// writer. False when Name is no longer a pipe once opened.
bool TInput::OpenPipe(const std::string& Name) {
    const int fd = ::open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw CannotOpen(fPath, SystemErrorDescription(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        ::close(fd);
        return false;
    }
    fFd.Own(fd);
    WaitForWriter();
    // From here on reads may wait for the writer.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}
#endif

std::size_t TInput::Read(std::span<std::uint8_t> Buffer) {
    if (fEarlyUsed < fEarly->size()) {
        const std::size_t n = std::min(Buffer.size(), fEarly->size() - fEarlyUsed);
        std::memcpy(Buffer.data(), fEarly->data() + fEarlyUsed, n);
        fEarlyUsed += n;
        if (fEarlyUsed == fEarly->size()) {
            WipeEarly();
        }
        return n;
    }
    if (fFile) {
        std::size_t n = 0;
        try {
            n = fFile->ReadAt(fTotal, Buffer);
        } catch (const EReadError& e) {
            throw CannotRead(fPath, e.ErrorCode());
        }
        fTotal += n;
        if (gReadHook) {
            gReadHook(fPath, fTotal);
        }
        if (n != 0 && !StillHolds(fTotal)) {
            throw BecameShorter(fPath);
        }
        return n;
    }
    for (;;) {
        const ssize_t r = ::read(fFd.Get(), Buffer.data(), Buffer.size());
        if (r >= 0) {
            fTotal += static_cast<std::uint64_t>(r);
            return static_cast<std::size_t>(r);
        }
        if (errno != EINTR) {
            throw CannotRead(fPath, errno);
        }
    }
}

bool TInput::StillHolds(std::uint64_t Reached) {
    if (!fFile) {
        return true;
    }
    const auto state = [this] {
        try {
            return fFile->CurrentState();
        } catch (const EReadError& e) {
            throw CannotRead(fPath, e.ErrorCode());
        }
    };
    TFile::TState now = state();
    if (now.Size == fSeen.Size && now != fSeen) {
        std::this_thread::sleep_for(kSettleTime);
        const TFile::TState later = state();
        if (later.Size == now.Size) {
            throw Exception("Stream read error: \"" + fPath +
                            "\" changed while it was read (same size, new modification or "
                            "change time)");
        }
        now = later;
    }
    // Checked against the cuts of earlier looks only: the bytes before a cut
    // this look finds were read before it.
    if (fCutTo && Reached > *fCutTo) {
        throw BecameShorter(fPath);
    }
    if (now.Size < fSeen.Size) {
        fCutTo = std::min(now.Size, fCutTo.value_or(now.Size));
    }
    fSeen = now;
    return now.Size >= Reached || (fFile->Size() == 0 && now.Size == 0);
}

void TInput::CheckComplete() const {
    if (fFile && fTotal < fFile->Size()) {
        throw BecameShorter(fPath);
    }
}

void TInput::Taken(std::uint64_t Offset) const {
    if (gReadHook) {
        gReadHook(fPath, Offset);
    }
}

void TInput::SkipTo(std::uint64_t Offset) noexcept {
    if (fFile) {
        fTotal = Offset;
    }
}

#ifndef _WIN32
// A named pipe nobody writes to would block the first read for ever. Wait a
// moment for a writer and report the pipe when none comes.
void TInput::WaitForWriter() {
    TWiped<std::array<char, 4096>> first;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A pipe may carry a pass phrase as well as a log: what is read here
        // is wiped when it has been handed on.
        const ssize_t r = ::read(fFd.Get(), first->data(), first->size());
        if (r > 0) {
            fEarly->assign(first->data(), static_cast<std::size_t>(r));
            fTotal += static_cast<std::uint64_t>(r);
            return;
        }
        if (r < 0 && errno == EAGAIN) {
            return; // a writer is connected; its data will come
        }
        pollfd poller{fFd.Get(), POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&poller, 1, kPipeWriterWaitMs);
        } while (ready < 0 && errno == EINTR);
        if (ready > 0 && (poller.revents & POLLHUP) != 0 && (poller.revents & POLLIN) == 0) {
            return; // a writer came and went without data: an empty input
        }
    }
    throw CannotOpen(fPath, "No process is writing to this pipe");
}
#endif

void TInput::WipeEarly() noexcept {
    fEarly.Wipe();
    fEarlyUsed = 0;
}

namespace testing_seam {
void SetReadHook(TReadHook Hook) {
    gReadHook = std::move(Hook);
}
} // namespace testing_seam

} // namespace vortelle
