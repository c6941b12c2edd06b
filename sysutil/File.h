#pragma once

// Read-only access to a file on disk, the one way the programs open the files
// they are given: logs, the settings file, executables whose version is read.
// A file is opened by its absolute, lexically normal path, never blocks on
// special files (FIFOs, devices), and only regular files are accepted. Errors
// are reported as the viewer has always shown them:
//   Cannot open file "<absolute path>". <description>
//   Stream read error

#include "crypto/CryptBase.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace vortelle {

// The file could not be opened: "Cannot open file "<Name>". <Description>",
// the description trimmed as TrimDescription does. Name() and Description()
// give the parts. NotRegularFile() tells a file that was opened but refused
// for what it is (a pipe, a device, a socket) from one the system could not
// open; a folder is the system's refusal (EISDIR).
class EFOpenError : public Exception {
public:
    EFOpenError(std::string Name, std::string Description, bool NotRegularFile = false);
    const std::string& Name() const noexcept { return fName; }
    const std::string& Description() const noexcept { return fDescription; }
    bool NotRegularFile() const noexcept { return fNotRegularFile; }

private:
    std::string fName;
    std::string fDescription;
    bool fNotRegularFile = false;
};

// Fewer bytes could be read than the file holds: "Stream read error".
// ErrorCode() is the system's error code when the system reported a read
// error, 0 when the file simply ended early.
class EReadError : public Exception {
public:
    EReadError();
    explicit EReadError(int ErrorCode);
    int ErrorCode() const noexcept { return fErrorCode; }

private:
    int fErrorCode = 0;
};

// Removes every character coded 32 or less and every period from the end of
// Description, as system error descriptions are shown.
std::string TrimDescription(std::string Description);

// The system's description of an error code (strerror), trimmed.
std::string SystemErrorDescription(int ErrorCode);

// The path as it is shown in messages: absolute, lexically normal, UTF-8 with
// every byte that does not belong to a valid UTF-8 sequence shown as U+FFFD
// (as Qt decodes file names). An empty path stays empty; a relative path that
// cannot be made absolute (no current folder) is shown as given.
std::string DisplayName(const std::filesystem::path& Path);

// Whether a file may be opened while another process has it open.
// On Windows these are share modes: Shared lets others read, write, rename
// and remove the file while it is open (a log its application still writes
// is read, as on other systems), and Exclusive lets nobody else open it
// while it is held; a refusal carries the system's own description of
// ERROR_SHARING_VIOLATION.
enum class TFileSharing {
    Shared,
    // Refused with "The file is being used by another process" while any
    // other open file description refers to the file (in this process or
    // another). Where the system cannot tell (not the file's owner, a file
    // system without leases), the file is opened.
    Exclusive,
};

class TFile {
public:
    // Opens Path, made absolute and lexically normal, for reading, never
    // blocking. Throws EFOpenError naming DisplayName(Path) with the system's
    // description when the file cannot be opened, and these when it is not a
    // regular file:
    //   folder            the system's description of EISDIR
    //   FIFO              "The file is a pipe, not a regular file"
    //   device            "The file is a device, not a regular file"
    //   socket            (cannot be opened: the system's description)
    //   anything else     "The file is not a regular file"
    explicit TFile(const std::filesystem::path& Path, TFileSharing Sharing = TFileSharing::Shared);
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // The absolute, lexically normal path the file was opened by, as bytes.
    const std::filesystem::path& Path() const noexcept { return fPath; }
    // The file's size when it was opened.
    std::uint64_t Size() const noexcept { return fSize; }
    // The open descriptor (a HANDLE's value on Windows), for calls this class
    // does not make.
    std::intptr_t Handle() const noexcept { return fHandle; }

    // Reads up to Buffer.size() bytes at Offset, repeating partial and
    // interrupted reads; returns fewer only at the end of the file. Throws
    // EReadError with the system's code on a read error.
    std::size_t ReadAt(std::uint64_t Offset, std::span<std::uint8_t> Buffer) const;

    // Reads exactly Buffer.size() bytes at Offset; throws EReadError when the
    // file ends before (it shrank since it was opened) or on a read error.
    void ReadExactly(std::uint64_t Offset, std::span<std::uint8_t> Buffer) const;

    // True when the file under Path() is no longer what was opened: the open
    // file's size, modification time or change time changed, or the path now
    // leads to another file or to none. The change time is the system's own
    // (POSIX st_ctim, Windows ChangeTime): a writer can put the modification
    // time back after overwriting the file, but not the change time.
    bool ChangedOnDisk() const;

    // The open file's size, modification time and change time (of its
    // contents or of its entry: a write, a truncation, a change of mode or
    // of name) as they are now. On Windows the times are the last write and
    // change times in 100 ns units, in the seconds fields.
    struct TState {
        std::uint64_t Size = 0;
        std::int64_t ModifiedSec = 0;
        std::int64_t ModifiedNsec = 0;
        std::int64_t ChangedSec = 0;
        std::int64_t ChangedNsec = 0;
        bool operator==(const TState&) const = default;
    };
    // Throws EReadError with the system's code when they cannot be had.
    TState CurrentState() const;

private:
    // What tells this file's contents and place apart from another's (on
    // Windows: the volume's serial number, the file index, and the last write
    // and change times in 100 ns units in the Sec fields).
    struct TIdentity {
        std::uint64_t Device = 0;
        std::uint64_t Inode = 0;
        std::int64_t ModifiedSec = 0;
        std::int64_t ModifiedNsec = 0;
        std::int64_t ChangedSec = 0;
        std::int64_t ChangedNsec = 0;
        bool operator==(const TIdentity&) const = default;
    };

    std::filesystem::path fPath;
    std::intptr_t fHandle = -1;
    std::uint64_t fSize = 0;
    TIdentity fIdentity;
};

namespace testing_seam {
// Hook is called with every file right after it has been opened and accepted,
// whoever opens it (a log, the settings file, an executable whose version is
// read): a hook that changes the file must check Path(). An exception it
// throws closes the file and leaves the constructor. Clear with nullptr.
void SetFileOpenedHook(std::function<void(const TFile&)> Hook);
} // namespace testing_seam

} // namespace vortelle
