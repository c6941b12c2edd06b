#pragma once

// Hardware SHA-1 compression. It works on the chaining value of TSha1 as it
// is (H0 to H4 of FIPS 180 6.1.2 in that order). Call a kernel only on a
// processor that has its tier.

#include "crypto/HashBlock.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vortelle::sha1_kernels {

// Compresses Blocks whole 64-byte blocks, one after the other, into State,
// each copied into Buffer and read from there, Buffer cleared after it (In
// may be Buffer itself).
void CompressShaNi(std::array<std::uint32_t, 5>& State, THashBlock& Buffer, const std::uint8_t* In,
                   std::size_t Blocks);

} // namespace vortelle::sha1_kernels
