#include "app/LogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vortelle {

namespace {

TLogFile::TOpenedHook& OpenedHook() {
    static TLogFile::TOpenedHook hook;
    return hook;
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

QString NotRegularDescription(mode_t Mode) {
    if (S_ISDIR(Mode)) {
        return TLogFile::ErrorDescription(EISDIR);
    }
    if (S_ISFIFO(Mode)) {
        return QStringLiteral("The file is a pipe, not a regular file");
    }
    if (S_ISCHR(Mode) || S_ISBLK(Mode)) {
        return QStringLiteral("The file is a device, not a regular file");
    }
    if (S_ISSOCK(Mode)) {
        return QStringLiteral("The file is a socket, not a regular file");
    }
    return QStringLiteral("The file is not a regular file");
}

// File names are bytes; Qt shows bytes that are not valid UTF-8 as U+FFFD,
// and encoding such a name again gives other bytes, so a file the dialog
// lists could not be opened by its name. Finds the path whose components
// decode to those of Path, looking each one that holds U+FFFD up in its
// folder. Returns an empty array unless exactly one file matches throughout.
QByteArray FindUndecodablePath(const QString& Path) {
    const QChar replacement(0xFFFD);
    if (!Path.startsWith(u'/') || !Path.contains(replacement)) {
        return {};
    }
    QByteArray native;
    for (const QString& component : Path.split(u'/', Qt::SkipEmptyParts)) {
        if (!component.contains(replacement)) {
            native += '/' + QFile::encodeName(component);
            continue;
        }
        const QByteArray folder = native.isEmpty() ? QByteArray("/") : native;
        const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.constData()),
                                                          ::closedir);
        if (!entries) {
            return {};
        }
        QByteArray found;
        int matches = 0;
        while (const dirent* const entry = ::readdir(entries.get())) {
            if (QFile::decodeName(entry->d_name) == component) {
                found = entry->d_name;
                ++matches;
            }
        }
        if (matches != 1) {
            return {};
        }
        native += '/' + found;
    }
    return native;
}

} // namespace

QString TrimDescription(QString Description) {
    qsizetype end = Description.size();
    while (end > 0 && (Description[end - 1].unicode() <= 32 || Description[end - 1] == u'.')) {
        --end;
    }
    Description.truncate(end);
    return Description;
}

QString TLogFile::ErrorDescription(int ErrorCode) {
    char buffer[256] = {};
    // GNU strerror_r returns the text, which may or may not be in buffer.
    const char* const text = ::strerror_r(ErrorCode, buffer, sizeof buffer);
    return TrimDescription(QString::fromLocal8Bit(text));
}

QString TLogFile::OpenErrorMessage(const QString& FileName, const QString& Description) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, Description);
}

void TLogFile::SetOpenedHook(TOpenedHook Hook) {
    OpenedHook() = std::move(Hook);
}

TLogFile::TLogFile(const QString& FileName)
    : fFileName(FileName.isEmpty() ? QString()
                                   : QDir::cleanPath(QFileInfo(FileName).absoluteFilePath())) {
    const auto fail = [this](const QString& Description) {
        throw EFOpenError(OpenErrorMessage(fFileName, Description).toStdString());
    };
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer or a
    // carrier; such files are refused below anyway.
    const auto openPath = [this](const QByteArray& Path) {
        fNativePath = Path;
        do {
            fHandle = ::open(Path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        } while (fHandle < 0 && errno == EINTR);
    };
    openPath(QFile::encodeName(fFileName));
    if (fHandle < 0 && errno == ENOENT) {
        // A name with bytes that are not valid UTF-8, as the dialog lists it.
        if (const QByteArray native = FindUndecodablePath(fFileName); !native.isEmpty()) {
            openPath(native);
        }
    }
    if (fHandle < 0) {
        fail(ErrorDescription(errno));
    }
    try {
        struct stat info {};
        if (::fstat(fHandle, &info) != 0) {
            fail(ErrorDescription(errno));
        }
        if (!S_ISREG(info.st_mode)) {
            fail(NotRegularDescription(info.st_mode));
        }
        if (HeldOpenElsewhere(fHandle)) {
            fail(QStringLiteral("The file is being used by another process"));
        }
        fSize = static_cast<std::uint64_t>(info.st_size);
        if (OpenedHook()) {
            OpenedHook()(*this);
        }
    } catch (...) {
        ::close(fHandle);
        throw;
    }
}

TLogFile::~TLogFile() {
    ::close(fHandle);
}

std::size_t TLogFile::ReadAt(std::uint64_t Offset, void* Buffer, std::size_t Count) const {
    auto* const out = static_cast<char*>(Buffer);
    std::size_t done = 0;
    while (done < Count) {
        const ssize_t got =
            ::pread(fHandle, out + done, Count - done, static_cast<off_t>(Offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EReadError("Stream read error");
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void TLogFile::CheckReadAllLimit() const {
    if (fSize >= kReadAllLimit) {
        throw Exception(
            QStringLiteral(
                "File \"%1\" is too large to view: logs of 2 GiB or more are not supported")
                .arg(fFileName)
                .toStdString());
    }
}

ByteString TLogFile::ReadAll() const {
    CheckReadAllLimit();
    ByteString data(static_cast<std::size_t>(fSize), '\0');
    if (ReadAt(0, data.data(), data.size()) != data.size()) {
        throw EReadError("Stream read error");
    }
    return data;
}

} // namespace vortelle
