#include "sysutil/File.h"

#include <cerrno>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vortelle {

namespace {

std::mutex HookLock;
std::function<void(const TFile&)> OpenedHook;

// The path a file is opened by and shown as: absolute and lexically normal.
// Without a current folder a relative path stays as it is.
std::filesystem::path FullPath(const std::filesystem::path& Path) {
    if (Path.empty()) {
        return Path;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(Path, error);
    return error ? Path : absolute.lexically_normal();
}

// The length of the valid UTF-8 sequence at the start of Bytes, or 0 when
// none starts there: shortest form only, no surrogates, nothing above U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view Bytes) {
    const auto byte = [&](std::size_t I) { return static_cast<unsigned char>(Bytes[I]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80; // bounds of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (Bytes.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Linux has no share modes. A write lease is granted only while no other open
// file description refers to the file, so taking one (and releasing it at
// once) tells whether anyone else has the file open. Where no lease can be
// taken at all (not the owner and no CAP_LEASE, a file system without leases),
// the file is opened anyway.
bool HeldOpenElsewhere(int Handle) {
    if (::fcntl(Handle, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(Handle, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

std::string NotRegularDescription(mode_t Mode) {
    if (S_ISDIR(Mode)) {
        return SystemErrorDescription(EISDIR);
    }
    if (S_ISFIFO(Mode)) {
        return "The file is a pipe, not a regular file";
    }
    if (S_ISCHR(Mode) || S_ISBLK(Mode)) {
        return "The file is a device, not a regular file";
    }
    if (S_ISSOCK(Mode)) {
        return "The file is a socket, not a regular file";
    }
    return "The file is not a regular file";
}

} // namespace

EFOpenError::EFOpenError(std::string Name, std::string Description, bool NotRegularFile)
    : Exception("Cannot open file \"" + Name + "\". " + TrimDescription(Description)),
      fName(std::move(Name)), fDescription(TrimDescription(std::move(Description))),
      fNotRegularFile(NotRegularFile) {}

EReadError::EReadError() : Exception("Stream read error") {}

EReadError::EReadError(int ErrorCode) : Exception("Stream read error"), fErrorCode(ErrorCode) {}

std::string TrimDescription(std::string Description) {
    while (!Description.empty() &&
           (static_cast<unsigned char>(Description.back()) <= 32 || Description.back() == '.')) {
        Description.pop_back();
    }
    return Description;
}

std::string SystemErrorDescription(int ErrorCode) {
    return TrimDescription(std::generic_category().message(ErrorCode));
}

std::string DisplayName(const std::filesystem::path& Path) {
    const std::string bytes = FullPath(Path).native();
    std::string shown;
    shown.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(std::string_view(bytes).substr(at));
        if (length == 0) {
            shown += "\xEF\xBF\xBD"; // U+FFFD for this one byte; the next may start a character
            ++at;
        } else {
            shown.append(bytes, at, length);
            at += length;
        }
    }
    return shown;
}

TFile::TFile(const std::filesystem::path& Path, TFileSharing Sharing) : fPath(FullPath(Path)) {
    const auto fail = [this](const std::string& Description, bool NotRegularFile = false) {
        throw EFOpenError(DisplayName(fPath), Description, NotRegularFile);
    };
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer or a
    // carrier; such files are refused below anyway.
    do {
        fHandle = ::open(fPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fHandle < 0 && errno == EINTR);
    if (fHandle < 0) {
        fail(SystemErrorDescription(errno));
    }
    try {
        struct stat info {};
        if (::fstat(fHandle, &info) != 0) {
            fail(SystemErrorDescription(errno));
        }
        if (!S_ISREG(info.st_mode)) {
            fail(NotRegularDescription(info.st_mode), !S_ISDIR(info.st_mode));
        }
        if (Sharing == TFileSharing::Exclusive && HeldOpenElsewhere(fHandle)) {
            fail("The file is being used by another process");
        }
        fSize = static_cast<std::uint64_t>(info.st_size);
        fIdentity = {static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino), info.st_mtim.tv_sec,
                     info.st_mtim.tv_nsec};
        std::function<void(const TFile&)> hook;
        {
            const std::lock_guard lock(HookLock);
            hook = OpenedHook;
        }
        if (hook) {
            hook(*this);
        }
    } catch (...) {
        ::close(fHandle);
        throw;
    }
}

TFile::~TFile() {
    ::close(fHandle);
}

std::size_t TFile::ReadAt(std::uint64_t Offset, std::span<std::uint8_t> Buffer) const {
    std::size_t done = 0;
    while (done < Buffer.size()) {
        const ssize_t got = ::pread(fHandle, Buffer.data() + done, Buffer.size() - done,
                                    static_cast<off_t>(Offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EReadError(errno);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void TFile::ReadExactly(std::uint64_t Offset, std::span<std::uint8_t> Buffer) const {
    if (ReadAt(Offset, Buffer) != Buffer.size()) {
        throw EReadError();
    }
}

bool TFile::ChangedOnDisk() const {
    struct stat info {};
    if (::fstat(fHandle, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != fSize ||
        info.st_mtim.tv_sec != fIdentity.ModifiedSec ||
        info.st_mtim.tv_nsec != fIdentity.ModifiedNsec) {
        return true;
    }
    // Replaced: the path now leads to another file (or to none).
    struct stat named {};
    return ::stat(fPath.c_str(), &named) != 0 ||
           static_cast<std::uint64_t>(named.st_dev) != fIdentity.Device ||
           static_cast<std::uint64_t>(named.st_ino) != fIdentity.Inode;
}

namespace testing_seam {

void SetFileOpenedHook(std::function<void(const TFile&)> Hook) {
    const std::lock_guard lock(HookLock);
    OpenedHook = std::move(Hook);
}

} // namespace testing_seam

} // namespace vortelle
