#include "sysutil/File.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vortelle {

namespace {

std::mutex HookLock;
std::function<void(const TFile&)> OpenedHook;

// Calls the hook tests set, outside the lock, so that it may open files too.
void RunOpenedHook(const TFile& File) {
    std::function<void(const TFile&)> hook;
    {
        const std::lock_guard lock(HookLock);
        hook = OpenedHook;
    }
    if (hook) {
        hook(File);
    }
}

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

#ifndef _WIN32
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
#endif

#ifdef _WIN32
HANDLE AsHandle(std::intptr_t Handle) {
    return reinterpret_cast<HANDLE>(Handle);
}

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view Wide) {
    if (Wide.empty()) {
        return {};
    }
    const int wideSize = static_cast<int>(Wide.size());
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), wideSize, text.data(), size, nullptr, nullptr);
    return text;
}

// The system's own description of a Windows error code, trimmed.
std::string WindowsErrorDescription(DWORD Code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text = length == 0 ? std::string() : Utf8(std::wstring_view(buffer, length));
    ::LocalFree(buffer);
    text = TrimDescription(std::move(text));
    return text.empty() ? "System error " + std::to_string(Code) : text;
}

bool IsFolder(const std::filesystem::path& Path) {
    const DWORD attributes = ::GetFileAttributesW(Path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint64_t Join(DWORD High, DWORD Low) {
    return (static_cast<std::uint64_t>(High) << 32) | Low;
}

// The identity of the open file Handle whose information is Info: its
// volume, its index, and its last write and change times (in 100 ns units,
// FILE_BASIC_INFO). False, with the system's error, when the times cannot be
// read.
template <class TIdentity>
bool IdentityOf(HANDLE Handle, const BY_HANDLE_FILE_INFORMATION& Info, TIdentity& Identity) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(Handle, FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    Identity = {};
    Identity.Device = Info.dwVolumeSerialNumber;
    Identity.Inode = Join(Info.nFileIndexHigh, Info.nFileIndexLow);
    Identity.ModifiedSec = basic.LastWriteTime.QuadPart;
    Identity.ChangedSec = basic.ChangeTime.QuadPart;
    return true;
}
#else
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

// The identity of the file Info describes: its device, its inode, and its
// modification and change times.
template <class TIdentity> TIdentity IdentityOf(const struct stat& Info) {
    TIdentity identity;
    identity.Device = static_cast<std::uint64_t>(Info.st_dev);
    identity.Inode = static_cast<std::uint64_t>(Info.st_ino);
    identity.ModifiedSec = Info.st_mtim.tv_sec;
    identity.ModifiedNsec = Info.st_mtim.tv_nsec;
    identity.ChangedSec = Info.st_ctim.tv_sec;
    identity.ChangedNsec = Info.st_ctim.tv_nsec;
    return identity;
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
#endif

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
#ifdef _WIN32
    return Utf8(FullPath(Path).native());
#else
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
#endif
}

#ifdef _WIN32

TFile::TFile(const std::filesystem::path& Path, TFileSharing Sharing) : fPath(FullPath(Path)) {
    const auto fail = [this](const std::string& Description, bool NotRegularFile = false) {
        throw EFOpenError(DisplayName(fPath), Description, NotRegularFile);
    };
    // Exclusive: no share mode, so the open fails with ERROR_SHARING_VIOLATION
    // while anyone else has the file open, and nobody can open it after us.
    // Shared takes every share mode, so a log the application still writes
    // (open for writing, sharing reads) can be read, as on other systems; a
    // change while it is read shows as one there too.
    const DWORD share = Sharing == TFileSharing::Exclusive
                            ? 0
                            : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE handle = ::CreateFileW(fPath.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder cannot be opened without backup semantics: it is refused
        // as it is on every system, with the description of EISDIR.
        if (IsFolder(fPath)) {
            fail(SystemErrorDescription(EISDIR));
        }
        fail(WindowsErrorDescription(error));
    }
    fHandle = reinterpret_cast<std::intptr_t>(handle);
    try {
        switch (::GetFileType(handle)) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_PIPE:
            fail("The file is a pipe, not a regular file", true);
            break;
        case FILE_TYPE_CHAR:
            fail("The file is a device, not a regular file", true);
            break;
        default:
            fail("The file is not a regular file", true);
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle, &info)) {
            fail(WindowsErrorDescription(::GetLastError()));
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            fail(SystemErrorDescription(EISDIR));
        }
        fSize = Join(info.nFileSizeHigh, info.nFileSizeLow);
        if (!IdentityOf(handle, info, fIdentity)) {
            fail(WindowsErrorDescription(::GetLastError()));
        }
        RunOpenedHook(*this);
    } catch (...) {
        ::CloseHandle(handle);
        throw;
    }
}

TFile::~TFile() {
    ::CloseHandle(AsHandle(fHandle));
}

std::size_t TFile::ReadAt(std::uint64_t Offset, std::span<std::uint8_t> Buffer) const {
    std::size_t done = 0;
    while (done < Buffer.size()) {
        const std::uint64_t at = Offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(Buffer.size() - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(AsHandle(fHandle), Buffer.data() + done, want, &got, &where)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                break;
            }
            throw EReadError(static_cast<int>(error));
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

#else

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
        fIdentity = IdentityOf<TIdentity>(info);
        RunOpenedHook(*this);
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

#endif

void TFile::ReadExactly(std::uint64_t Offset, std::span<std::uint8_t> Buffer) const {
    if (ReadAt(Offset, Buffer) != Buffer.size()) {
        throw EReadError();
    }
}

bool TFile::ChangedOnDisk() const {
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION info{};
    TIdentity now;
    if (!::GetFileInformationByHandle(AsHandle(fHandle), &info) ||
        Join(info.nFileSizeHigh, info.nFileSizeLow) != fSize ||
        !IdentityOf(AsHandle(fHandle), info, now) || now != fIdentity) {
        return true;
    }
    // Replaced: the path now leads to another file (or to none). Opened for
    // no access at all, so no share mode of anyone else's stands in the way.
    const HANDLE named =
        ::CreateFileW(fPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION namedInfo{};
    const bool known = ::GetFileInformationByHandle(named, &namedInfo) != 0;
    ::CloseHandle(named);
    return !known || namedInfo.dwVolumeSerialNumber != fIdentity.Device ||
           Join(namedInfo.nFileIndexHigh, namedInfo.nFileIndexLow) != fIdentity.Inode;
#else
    struct stat info {};
    if (::fstat(fHandle, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != fSize ||
        IdentityOf<TIdentity>(info) != fIdentity) {
        return true;
    }
    // Replaced: the path now leads to another file (or to none).
    struct stat named {};
    return ::stat(fPath.c_str(), &named) != 0 ||
           static_cast<std::uint64_t>(named.st_dev) != fIdentity.Device ||
           static_cast<std::uint64_t>(named.st_ino) != fIdentity.Inode;
#endif
}

TFile::TState TFile::CurrentState() const {
#ifdef _WIN32
    FILE_STANDARD_INFO standard{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(AsHandle(fHandle), FileStandardInfo, &standard,
                                        sizeof standard) ||
        !::GetFileInformationByHandleEx(AsHandle(fHandle), FileBasicInfo, &basic, sizeof basic)) {
        throw EReadError(static_cast<int>(::GetLastError()));
    }
    return {static_cast<std::uint64_t>(standard.EndOfFile.QuadPart), basic.LastWriteTime.QuadPart,
            0, basic.ChangeTime.QuadPart, 0};
#else
    struct stat info {};
    if (::fstat(fHandle, &info) != 0) {
        throw EReadError(errno);
    }
    return {static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
            info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
#endif
}

namespace testing_seam {

void SetFileOpenedHook(std::function<void(const TFile&)> Hook) {
    const std::lock_guard lock(HookLock);
    OpenedHook = std::move(Hook);
}

} // namespace testing_seam

} // namespace vortelle
