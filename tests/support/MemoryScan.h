#pragma once

// Looks through this process's own writable memory for copies of a secret,
// freed memory included, as a secret-residue test needs. Linux only: memory is
// read through /proc/self/mem, so no sanitizer or fault trips on a freed or
// unmapped page.

#include <cstdint>
#include <string>
#include <vector>

namespace vortelle::test {

// The byte every masked needle is XORed with, so that the test's own copy of
// a needle is never the needle.
inline constexpr std::uint8_t kNeedleMask = 0x5A;

// Where a copy was found: its address and the mapping that holds it as
// /proc/self/maps names it ("[heap]", a file, or "" for anonymous memory).
struct TFoundCopy {
    std::uint64_t Address = 0;
    std::string Mapping;
};

// Every place in a writable private mapping of this process that holds the
// bytes whose masked form (each byte XOR kNeedleMask) is Masked. The scan's
// own buffer is a mapping of its own and is left out.
std::vector<TFoundCopy> FindInProcessMemory(const std::string& Masked);

// Masked as the UTF-16LE units of the ASCII text whose masked form it is.
std::string MaskedUtf16(const std::string& Masked);

} // namespace vortelle::test
