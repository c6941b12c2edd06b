#pragma once

// Line breaks in decrypted bytes, as the memo counts them: LF, CR LF and a
// lone CR each end a line (LF CR is two breaks). Counted 16, 32 or 64 bytes
// at a time, by the widest break tier the processor has (crypto/CpuFeatures.h);
// found 16 bytes at a time; marked 64 bytes a word by the same tiers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vortelle {

inline bool IsBreakByte(std::uint8_t Byte) noexcept {
    return Byte == '\r' || Byte == '\n';
}

// LF count + CR count - CR LF pairs in Data[0, Size), where Data[Size] may be
// read (a CR at Size - 1 pairs with it).
std::uint64_t CountBreaks(const std::uint8_t* Data, std::size_t Size) noexcept;

// Marks where the breaks of Data[0, Size) end, one bit a byte: bit j of
// Masks[k] is set when Data[64k + j] is an LF or a CR not followed by an LF
// (so a line starts at the byte after each set bit). Readable >= Size bytes
// may be read from Data: a CR at Size - 1 pairs with Data[Size] when
// Size < Readable and is a lone CR otherwise. Masks holds (Size + 63) / 64
// words; the bits past Size are clear.
void MarkBreakEnds(const std::uint8_t* Data, std::size_t Size, std::size_t Readable,
                   std::uint64_t* Masks) noexcept;

// The offset of the first CR or LF in Data[From, Size), or Size when none is.
std::size_t FindBreakByte(const std::uint8_t* Data, std::size_t From, std::size_t Size) noexcept;

// Calls Each(Data + Start, Length) for every line of Bytes in order, its
// break left out and at most MaxBytes of it (a CR LF is one break), as a
// sample of the log's lines is learnt from.
template <class TEach>
void ForEachLineHead(std::span<const std::uint8_t> Bytes, std::size_t MaxBytes, TEach&& Each) {
    std::size_t i = 0;
    while (i < Bytes.size()) {
        const std::size_t end = FindBreakByte(Bytes.data(), i, Bytes.size());
        Each(Bytes.data() + i, std::min(end - i, MaxBytes));
        i = end + 1;
        if (end + 1 < Bytes.size() && Bytes[end] == '\r' && Bytes[end + 1] == '\n') {
            ++i;
        }
    }
}

} // namespace vortelle
