#pragma once

// The kernels behind CountBreaks, one per tier, and FindBreakByte's, each
// with the contract of the public function (Data[Size] may be read by a
// count). Call a wide kernel only on a processor that has its tier.
// FindBreakByte keeps to 16 bytes: it is called once per line, and on lines
// of a few dozen to a few hundred bytes wider registers find no sooner.

#include <cstddef>
#include <cstdint>

namespace vortelle::break_kernels {

// 16 bytes at a time with SSE2 where the compiler targets it, else bytewise.
std::uint64_t CountBreaksPortable(const std::uint8_t* Data, std::size_t Size) noexcept;
std::size_t FindBreakBytePortable(const std::uint8_t* Data, std::size_t From,
                                  std::size_t Size) noexcept;

// 32 bytes at a time (AVX2); fewer than 32 left over go to the portable kernel.
std::uint64_t CountBreaksAvx2(const std::uint8_t* Data, std::size_t Size) noexcept;

// 64 bytes at a time (AVX-512BW), the last few by masked loads.
std::uint64_t CountBreaksAvx512(const std::uint8_t* Data, std::size_t Size) noexcept;

// MarkBreakEnds: 64 bytes a mask word with SSE2 (four 16-byte compares), with
// AVX2 (two 32-byte) and with AVX-512BW (one); the words whose next byte is
// not readable are marked byte by byte.
void MarkBreakEndsPortable(const std::uint8_t* Data, std::size_t Size, std::size_t Readable,
                           std::uint64_t* Masks) noexcept;
void MarkBreakEndsAvx2(const std::uint8_t* Data, std::size_t Size, std::size_t Readable,
                       std::uint64_t* Masks) noexcept;
void MarkBreakEndsAvx512(const std::uint8_t* Data, std::size_t Size, std::size_t Readable,
                         std::uint64_t* Masks) noexcept;
// The words [From, Size) byte by byte, as MarkBreakEnds; From a multiple of 64.
void MarkBreakEndsBytewise(const std::uint8_t* Data, std::size_t From, std::size_t Size,
                           std::size_t Readable, std::uint64_t* Masks) noexcept;

} // namespace vortelle::break_kernels
