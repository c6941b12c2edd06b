#pragma once

// vortelle-cat: decrypts encrypted logs to standard output, for pipes and
// scripts. It only reads files; it never writes one.

#include <cstdint>
#include <functional>
#include <string>

namespace vortelle {

// Exit status: 0 when every file was decrypted, 1 when any failed, 2 for a
// usage error. Arguments are taken as bytes, so any file name works.
int RunLogCat(int argc, char** argv);

namespace testing_seam {
// Called after every read from a regular file with the file's full path and
// the number of bytes read from it so far, on the thread that read them. A
// test uses it to change a file at a known point while it is being read.
using TReadHook = std::function<void(const std::string& Path, std::uint64_t BytesRead)>;
void SetReadHook(TReadHook Hook);
} // namespace testing_seam

} // namespace vortelle
