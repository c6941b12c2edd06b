#pragma once

// The wide tier of the level memo: a line's first bytes, each digit made
// '0', compared with several remembered starts at once. Call a kernel only
// on a processor that has its tier.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vortelle::memo_kernels {

// The slots s of Heads[0, kHeadSlots) whose Heads[s] equals Line64's first
// 64 bytes, with each digit made '0', at every byte of HeadBits[s], as bits
// (a slot with no bits always matches). Line64 holds 64 readable bytes.
inline constexpr std::size_t kHeadSlots = 32;
std::uint32_t MatchHeadsAvx2(const char* Line64, const std::array<char, 64>* Heads,
                             const std::uint64_t* HeadBits) noexcept;
// The same on 512-bit registers (AVX-512BW): one compare a slot, under the
// slot's bits as a mask.
std::uint32_t MatchHeadsAvx512(const char* Line64, const std::array<char, 64>* Heads,
                               const std::uint64_t* HeadBits) noexcept;

} // namespace vortelle::memo_kernels
