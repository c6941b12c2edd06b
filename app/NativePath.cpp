#include "app/NativePath.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace vortelle {

namespace {

// The path whose components decode to those of Path (absolute), looking each
// one that holds U+FFFD up in its folder. Returns an empty array unless
// exactly one file matches throughout.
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

std::filesystem::path ToPath(const QByteArray& Bytes) {
    return std::filesystem::path(Bytes.toStdString());
}

} // namespace

std::filesystem::path NativePath(const QString& FileName) {
    if (FileName.isEmpty()) {
        return {};
    }
    const QString absolute = QDir::cleanPath(QFileInfo(FileName).absoluteFilePath());
    const QByteArray encoded = QFile::encodeName(absolute);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0 && errno == ENOENT) {
        // A name with bytes that are not valid UTF-8, as the dialog lists it.
        if (const QByteArray native = FindUndecodablePath(absolute); !native.isEmpty()) {
            return ToPath(native);
        }
    }
    return ToPath(encoded);
}

} // namespace vortelle
