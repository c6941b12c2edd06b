#pragma once

// Facts about executables: the running program's path and the file version
// of any executable as text.

#include "crypto/CryptBase.h"

#include <filesystem>

namespace vortelle {

// The file version of FileName (the bytes the file system knows it by) as
// four unsigned decimal numbers joined by ".", e.g. "1.0.2.1"; an empty
// FileName means the running executable. A file without a readable version
// record (not an ELF file, truncated, missing, unreadable, not a regular file)
// gives "0.0.0.0". Never blocks, never throws.
Text GetFileVersionText(const std::filesystem::path& FileName);

// Absolute path of the running executable (the target of /proc/self/exe; on
// Windows the module's file name), or an empty path when it cannot be found
// out.
std::filesystem::path ExecutablePath();

} // namespace vortelle
