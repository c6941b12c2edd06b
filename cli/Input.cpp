#include "cli/Input.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vortelle {

namespace {

// How long a named pipe may go without a writer before it is reported.
constexpr int kPipeWriterWaitMs = 1000;

testing_seam::TReadHook gReadHook;

// System error descriptions lose trailing blanks, line breaks and periods.
std::string TrimDescription(std::string Text) {
    while (!Text.empty() && (static_cast<unsigned char>(Text.back()) <= 32 || Text.back() == '.')) {
        Text.pop_back();
    }
    return Text;
}

// The name as given, made absolute and lexically normal, its bytes kept.
std::string FullPath(const std::string& Name) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(Name, error);
    return error ? Name : absolute.lexically_normal().string();
}

Exception CannotOpen(const std::string& Path, const std::string& Description) {
    return Exception("Cannot open file \"" + Path + "\". " + TrimDescription(Description));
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
// alike: read-only and non-blocking, so that neither a FIFO without a writer
// nor a device can stop the program in open().
void TInput::OpenFile(const std::string& Name) {
    fPath = FullPath(Name);
    const int fd = ::open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw CannotOpen(fPath, std::strerror(errno));
    }
    fFd.Own(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw CannotOpen(fPath, std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        throw CannotOpen(fPath, std::strerror(EISDIR));
    }
    if (S_ISREG(info.st_mode)) {
        fRegular = true;
        fSize = static_cast<std::uint64_t>(info.st_size);
    } else if (S_ISFIFO(info.st_mode)) {
        WaitForWriter();
    } else {
        // Devices and sockets are not logs: /dev/zero would never end.
        throw CannotOpen(fPath, "It is not a regular file or a pipe");
    }
    // From here on reads may wait for a pipe's writer.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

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
    for (;;) {
        const ssize_t r = ::read(fFd.Get(), Buffer.data(), Buffer.size());
        if (r >= 0) {
            fTotal += static_cast<std::uint64_t>(r);
            if (fRegular && gReadHook) {
                gReadHook(fPath, fTotal);
            }
            return static_cast<std::size_t>(r);
        }
        if (errno != EINTR) {
            throw Exception("Cannot read file \"" + fPath + "\". " +
                            TrimDescription(std::strerror(errno)));
        }
    }
}

void TInput::CheckComplete() const {
    if (fRegular && fTotal < fSize) {
        throw Exception("Stream read error: \"" + fPath + "\" became shorter while it was read");
    }
}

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
