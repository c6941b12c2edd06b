#pragma once

// The vector kernel for the scan of ciphertext for repeated blocks: they pass
// over blocks that differ from the one before them, which is all that
// ciphertext holds, faster than memory delivers them. Call a kernel only on a
// processor that has its tier.

#include <cstddef>
#include <cstdint>

namespace vortelle::scan_kernels {

// The blocks a kernel tests at a time: it stops at the first group of them
// that holds a block equal to the one before it, and leaves fewer than this
// many at the end to its caller.
inline constexpr std::size_t kGroupBlocks = 32;

// Blocks holds Count whole 16-byte blocks. Gives an index I in [1, Count]
// such that no block in [1, I) equals the block before it: Count, or where
// fewer than kGroupBlocks blocks are left, or the start of a group of them
// that may hold such a block. Count is at least 1.
std::size_t SkipDistinctAvx512(const std::uint8_t* Blocks, std::size_t Count);

} // namespace vortelle::scan_kernels
