#pragma once

// The logs the large-view benchmarks of both windows run on, written the same
// way so that the Linux and the Windows figures stand side by side: kept in
// the folder VORTELLE_BENCH_DIR names (the system's temporary folder when
// unset) and used again while their size is right. Standard C++ only.

#include "crypto/CryptBase.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vortelle::bench {

// The pass phrase the logs are encrypted with, and the needle planted in the
// random one.
inline constexpr char kPassphrase[] = "large log bench pass phrase";
inline constexpr char kNeedle[] = "VORTELLE-NEEDLE-7Q";

std::filesystem::path BenchFolder();

// Size random bytes (every byte string decrypts) with the needle's line
// planted 1 MiB before the end. Throws std::runtime_error when it cannot be
// written.
std::filesystem::path MakeNeedleLog(std::uint64_t Size);

// Writes, encrypted, a log of Size bytes of the lines Line(Number, At) gives
// (At: the byte the line starts at), 4 MiB at a time; the last line is cut at
// Size. Kept as Name in the bench folder.
std::filesystem::path
WriteLinesLog(const std::string& Name, std::uint64_t Size,
              const std::function<std::string(std::uint64_t, std::uint64_t)>& Line);

// A log of Size bytes of lines of about 107 bytes (10 million in 1 GiB), CR
// LF after each; every 10,000th is an ERROR with a timeout of five digits.
std::filesystem::path MakeFilterLog(std::uint64_t Size);

} // namespace vortelle::bench
