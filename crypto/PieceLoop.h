#pragma once

// The cipher and hash operations take 32-bit sizes; a longer byte range is
// handed to them in pieces.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vortelle {

// The most bytes one operation is given. A multiple of the cipher block (16)
// and the hash block (64), so chaining modes and hashes carry on from one
// piece to the next exactly as over the whole range.
inline constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

// Calls Operation(Offset, Count) for consecutive pieces [Offset, Offset +
// Count) that together cover [0, Size), each of at most kMaxPiece bytes. An
// empty range is one call with Count 0, so the operation still checks its
// own state (a hash that is not initialised refuses even no bytes).
template <class TOperation> void ForEachPiece(std::size_t Size, TOperation&& Operation) {
    std::size_t offset = 0;
    do {
        const std::size_t count = std::min(Size - offset, kMaxPiece);
        Operation(offset, static_cast<std::uint32_t>(count));
        offset += count;
    } while (offset < Size);
}

} // namespace vortelle
