#pragma once

// The file system's path of a file name the file dialog gives.

#include <QString>

#include <filesystem>

namespace vortelle {

// FileName (made absolute and clean) as the bytes the file system knows it
// by. File names are bytes; Qt shows bytes that are not valid UTF-8 as
// U+FFFD, and encoding such a name again gives other bytes, so a file the
// dialog lists could not be opened by its name: when no file has the encoded
// name, the folders of the path are looked through for the one file each
// component that holds U+FFFD decodes to. An empty name stays empty.
std::filesystem::path NativePath(const QString& FileName);

} // namespace vortelle
