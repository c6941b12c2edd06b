#pragma once

// Read-only access to a log file: opened by its full expanded path, refused
// when another process has it open, never blocking on special files.

#include "crypto/CryptBase.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vortelle {

// The file could not be opened: "Cannot open file "<path>". <description>".
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// Fewer bytes could be read than the file holds: "Stream read error".
class EReadError : public Exception {
public:
    using Exception::Exception;
};

class TLogFile {
public:
    // Files this large or larger cannot be read whole (ReadAll): byte counts of
    // a whole log are carried as signed 32-bit numbers.
    static constexpr std::uint64_t kReadAllLimit = std::uint64_t{1} << 31;

    // Opens FileName (made absolute and normalised) for reading. Throws
    // EFOpenError when the file is missing, not accessible, not a regular file
    // (directory, FIFO, device, socket), or open in another process.
    explicit TLogFile(const QString& FileName);
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // The full expanded path the file was opened by.
    const QString& FileName() const noexcept { return fFileName; }
    // The same path as the bytes the file system knows it by. They differ
    // from QFile::encodeName(FileName()) where a name holds bytes that are not
    // valid UTF-8 (shown as U+FFFD).
    const QByteArray& NativePath() const noexcept { return fNativePath; }
    // The file's size when it was opened.
    std::uint64_t Size() const noexcept { return fSize; }
    // The open descriptor, for fstat.
    int Handle() const noexcept { return fHandle; }

    // Reads up to Count bytes from Offset into Buffer, repeating partial reads;
    // returns fewer than Count only at the end of the file. Throws EReadError
    // when the system reports a read error.
    std::size_t ReadAt(std::uint64_t Offset, void* Buffer, std::size_t Count) const;

    // Throws Exception with a message naming the file when Size() is
    // kReadAllLimit or more.
    void CheckReadAllLimit() const;

    // The whole file, Size() bytes. Throws as CheckReadAllLimit, EReadError
    // when fewer bytes arrive, std::bad_alloc when memory runs out.
    ByteString ReadAll() const;

    // Description of an open error by the system's code, trimmed of trailing
    // characters coded 32 or less and of periods.
    static QString ErrorDescription(int ErrorCode);
    // The text "Cannot open file "<FileName>". <Description>".
    static QString OpenErrorMessage(const QString& FileName, const QString& Description);

    // Test seam: called with each file right after it has been opened.
    using TOpenedHook = std::function<void(const TLogFile&)>;
    static void SetOpenedHook(TOpenedHook Hook);

private:
    QString fFileName;
    QByteArray fNativePath;
    int fHandle = -1;
    std::uint64_t fSize = 0;
};

// Removes every character coded 32 or less and every period from the end of
// Description, as system error descriptions are shown.
QString TrimDescription(QString Description);

} // namespace vortelle
