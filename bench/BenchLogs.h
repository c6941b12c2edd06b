#pragma once

// The logs the large-view benchmarks of both windows run on, written the same
// way so that the Linux and the Windows figures stand side by side: kept in
// the folder VORTELLE_BENCH_DIR names (the system's temporary folder when
// unset) and used again while their size is right. Standard C++ only.

#include "crypto/CryptBase.h"

#include <cstddef>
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

// The entries of a service log, made from a seed alone: services writing in
// the layouts of common logging frameworks (log4j/logback, NLog, Serilog,
// the .NET console logger, Python logging, glog, logcat, logfmt, JSON lines,
// nginx, syslog), in runs of entries from one service at a time; mostly INFO
// and DEBUG, some WARN and ERROR, and after many errors a .NET or Java stack
// trace (or a Python traceback). LF after each line.
class TServiceLog {
public:
    explicit TServiceLog(std::uint64_t Seed) noexcept : fState(Seed) {}

    // The next entry: one line, or a few (an error and its trace, the .NET
    // console logger's two-line entry).
    std::string Next();

private:
    std::uint64_t Random() noexcept;
    // A number in [0, Bound).
    std::uint64_t Below(std::uint64_t Bound) noexcept { return Random() % Bound; }

    std::uint64_t fState;
    std::uint64_t fMillis = 0;
    std::size_t fService = 0;
    std::uint64_t fRunLeft = 0;
};

// A log of Size bytes of TServiceLog(Seed)'s entries, encrypted, kept in the
// bench folder, with a line holding the needle 1 MiB before the end (half way
// in a log of 2 MiB or less); the last line is cut at Size. The same Size and Seed give
// the same bytes on every machine.
std::filesystem::path MakeServiceLog(std::uint64_t Size, std::uint64_t Seed = 1);

} // namespace vortelle::bench
