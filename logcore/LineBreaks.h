#pragma once

// Line breaks in decrypted bytes, as the memo counts them: LF, CR LF and a
// lone CR each end a line (LF CR is two breaks). Counted 16, 32 or 64 bytes
// at a time, by the widest break tier the processor has (crypto/CpuFeatures.h);
// found 16 bytes at a time.

#include <cstddef>
#include <cstdint>

namespace vortelle {

inline bool IsBreakByte(std::uint8_t Byte) noexcept {
    return Byte == '\r' || Byte == '\n';
}

// LF count + CR count - CR LF pairs in Data[0, Size), where Data[Size] may be
// read (a CR at Size - 1 pairs with it).
std::uint64_t CountBreaks(const std::uint8_t* Data, std::size_t Size) noexcept;

// The offset of the first CR or LF in Data[From, Size), or Size when none is.
std::size_t FindBreakByte(const std::uint8_t* Data, std::size_t From, std::size_t Size) noexcept;

} // namespace vortelle
