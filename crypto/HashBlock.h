#pragma once

// The 64-byte block buffer of SHA-1 and MD5 and how a compression function
// takes its input through it: every block is copied into the buffer and
// compressed from there, and the buffer is cleared once the block is done.

#include <array>
#include <cstdint>
#include <cstring>

namespace vortelle {

using THashBlock = std::array<std::uint8_t, 64>;

// Asks for the block 4 KiB past In: the processor's own prefetcher stops at
// page edges, so hashing a large input would otherwise stall on the first
// lines of every page. The address is reckoned as a number: past the input's
// end it points at no object, and a prefetch never faults.
[[gnu::always_inline]] inline void PrefetchBlockAhead(const std::uint8_t* In) noexcept {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(In) + 4096),
                       0, 3);
}

// Puts the block at In into Buffer (unless it is gathered there already), and
// asks for the block 4 KiB on. The empty asm statement tells the compiler
// memory may have changed, so the compression reads the block from Buffer
// rather than from In.
[[gnu::always_inline]] inline const std::uint8_t* StageBlock(THashBlock& Buffer,
                                                             const std::uint8_t* In) noexcept {
    PrefetchBlockAhead(In);
    if (In != Buffer.data()) {
        std::memcpy(Buffer.data(), In, Buffer.size());
    }
    asm volatile("" ::: "memory");
    return Buffer.data();
}

// Clears Buffer after its block is compressed; kept by the same barrier even
// when the next block overwrites it at once.
[[gnu::always_inline]] inline void ClearBlock(THashBlock& Buffer) noexcept {
    Buffer.fill(0);
    asm volatile("" ::: "memory");
}

} // namespace vortelle
