#pragma once

// One input of vortelle-cat: a file opened without ever blocking, or standard
// input. The pass phrase file is read through it as well.

#include "crypto/CryptBase.h"
#include "crypto/SecureWipe.h"
#include "sysutil/File.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vortelle {

class TInput {
public:
    // Opens Name for reading; "-" is standard input. Takes regular files,
    // opened as TFile, and pipes; a named pipe that no process starts writing
    // to within a moment is refused. Name is resolved by the system, a ".."
    // after a symbolic link included, and shown by its full path with its
    // bytes as they are. Throws Exception "Cannot open file "<full path>".
    // <description>".
    explicit TInput(const std::string& Name);
    ~TInput();
    TInput(const TInput&) = delete;
    TInput& operator=(const TInput&) = delete;

    // The absolute, lexically normal path, or "standard input".
    const std::string& Path() const noexcept { return fPath; }
    bool IsRegular() const noexcept { return fFile.has_value(); }
    // The size a regular file had when it was opened; none for a pipe, and
    // none for a file that was empty then: the files of /proc and /sys give
    // their data with a size of 0, which tells nothing of their length.
    std::optional<std::uint64_t> KnownSize() const noexcept {
        return fFile && fFile->Size() != 0 ? std::optional<std::uint64_t>(fFile->Size())
                                           : std::nullopt;
    }

    // The open regular file, for reading it another way than Read; none for a
    // pipe.
    const TFile* File() const noexcept { return fFile ? &*fFile : nullptr; }
    // Goes on reading a regular file at Offset, its bytes before it taken
    // some other way (File). Nothing for a pipe.
    void SkipTo(std::uint64_t Offset) noexcept;
    // The bytes before Offset were taken that other way: the read hook of
    // the tests hears of it as of a read.
    void Taken(std::uint64_t Offset) const;

    // Reads what is available, up to Buffer.size() bytes; 0 at the end.
    // Throws Exception "Cannot read file "<path>". <description>", and for a
    // regular file that changes while it is read the errors of StillHolds
    // (a file that now ends before the bytes just read became shorter).
    std::size_t Read(std::span<std::uint8_t> Buffer);

    // Looks at a regular file once its first Reached bytes were taken (by
    // Read, which looks after every read that gives bytes, or another way):
    // false when it now ends before Reached, true otherwise and for a pipe.
    // Growth is what a log does as it is written; what else a look finds is
    // thrown as Exception:
    //   bytes taken beyond the end the file was once cut to (it was cut and
    //   grown again: they are not the bytes it had)
    //     "Stream read error: "<path>" became shorter while it was read"
    //   the same size as at the last look with a new modification or change
    //   time (written over in place, its modification time perhaps put back)
    //     "Stream read error: "<path>" changed while it was read (same size,
    //     new modification or change time)"
    // A file that was empty when it was opened and still is gives its data
    // with no size (/proc): only its times are looked at.
    bool StillHolds(std::uint64_t Reached);

    // A regular file that ends before the size it had when it was opened was
    // cut short while being read; its last bytes would be decrypted wrongly.
    // Throws Exception "Stream read error: "<path>" became shorter while it
    // was read" when that happened. What changes once all was read is none
    // of the reading's concern.
    void CheckComplete() const;

private:
    // The descriptor of a pipe, closed when its holder dies, also when the
    // constructor of TInput throws half way.
    class TDescriptor {
    public:
        TDescriptor() = default;
        ~TDescriptor();
        TDescriptor(const TDescriptor&) = delete;
        TDescriptor& operator=(const TDescriptor&) = delete;
        void Own(int Fd) noexcept;
        void Borrow(int Fd) noexcept;
        int Get() const noexcept { return fFd; }

    private:
        int fFd = -1;
        bool fOwned = false;
    };

    void OpenFile(const std::string& Name);
    bool OpenPipe(const std::string& Name);
    void WaitForWriter();
    void WipeEarly() noexcept;

    std::string fPath;
    // A regular file, or else the descriptor of a pipe or standard input.
    std::optional<TFile> fFile;
    TDescriptor fFd;
    std::uint64_t fTotal = 0;
    // The file as the last look found it, and the least size a look found
    // it cut to, if any.
    TFile::TState fSeen;
    std::optional<std::uint64_t> fCutTo;
    // The first bytes of a pipe, read while waiting for its writer.
    TWiped<std::string> fEarly;
    std::size_t fEarlyUsed = 0;
};

namespace testing_seam {
// Called after every read from a regular file with the file's full path and
// the number of bytes read from it so far, on the thread that read them. A
// test uses it to change a file at a known point while it is being read.
using TReadHook = std::function<void(const std::string& Path, std::uint64_t BytesRead)>;
void SetReadHook(TReadHook Hook);
} // namespace testing_seam

} // namespace vortelle
