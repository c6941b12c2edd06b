#pragma once

// Searches the process's own writable memory for a secret, as the tests that
// check what a routine leaves behind do: freed heap blocks, dead stack and
// every other private writable page. The secret is given masked (each byte
// XORed with a mask), so that the test's own copy of it is never a match.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vortelle::test {

// True when a writable private region of this process holds the bytes whose
// form XORed with Mask is Masked. Regions are read through the system
// (/proc/self/mem, ReadProcessMemory), so freed memory can be looked at
// without faulting or tripping a sanitizer. Masked must not be empty.
bool ProcessMemoryHolds(std::string_view Masked, std::uint8_t Mask);

#ifndef _WIN32
// The mask FindInProcessMemory takes unless told otherwise.
inline constexpr std::uint8_t kNeedleMask = 0x5A;

// Where a copy was found: its address and the mapping that holds it as
// /proc/self/maps names it ("[heap]", a file, or "" for anonymous memory).
struct TFoundCopy {
    std::uint64_t Address = 0;
    std::string Mapping;
};

// Every place in a writable private mapping of this process that holds the
// bytes whose form XORed with Mask is Masked, so that a test can count the
// copies and say where they are. The scan's own buffer is a mapping of its
// own and is left out. Linux only.
std::vector<TFoundCopy> FindInProcessMemory(const std::string& Masked,
                                            std::uint8_t Mask = kNeedleMask);

// Masked as the UTF-16LE units of the ASCII text whose form masked with
// kNeedleMask it is.
std::string MaskedUtf16(const std::string& Masked);
#endif

} // namespace vortelle::test
