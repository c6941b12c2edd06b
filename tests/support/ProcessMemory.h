#pragma once

// Searches the process's own writable memory for a secret, as the tests that
// check what a routine leaves behind do: freed heap blocks, dead stack and
// every other private writable page. The secret is given masked (each byte
// XORed with a mask), so that the test's own copy of it is never a match.

#include <cstdint>
#include <string_view>

namespace vortelle::test {

// True when a writable private region of this process holds the bytes whose
// form XORed with Mask is Masked. Regions are read through the system
// (/proc/self/mem, ReadProcessMemory), so freed memory can be looked at
// without faulting or tripping a sanitizer. Masked must not be empty.
bool ProcessMemoryHolds(std::string_view Masked, std::uint8_t Mask);

} // namespace vortelle::test
