#pragma once

// Hardware AES kernels. They use the key schedules of TRijndael as they are:
// round key r is row r of rk (encryption) or drk (the equivalent inverse
// cipher of FIPS-197 5.3.5, which is exactly what AESDEC expects), its bytes
// in order. Call a kernel only on a processor that has its tier.

#include <cstddef>
#include <cstdint>

namespace vortelle::aes_kernels {

using TRoundKeys = const std::uint32_t (*)[8];

void EncryptBlockAesNi(TRoundKeys Rk, std::uint32_t Rounds, const std::uint8_t* In,
                       std::uint8_t* Out);
void DecryptBlockAesNi(TRoundKeys Drk, std::uint32_t Rounds, const std::uint8_t* In,
                       std::uint8_t* Out);

// CBC decryption of Blocks whole blocks. Cv holds the chaining value on entry
// and the last ciphertext block on return. In and Out may be the same buffer.
// Returns whether a ciphertext block equalled its chaining value (the block
// before it, Cv for the first): each block is XORed with that value anyway,
// so the test costs next to nothing.
bool DecryptCbcAesNi(TRoundKeys Drk, std::uint32_t Rounds, const std::uint8_t* In,
                     std::uint8_t* Out, std::size_t Blocks, std::uint8_t* Cv);
bool DecryptCbcVaes256(TRoundKeys Drk, std::uint32_t Rounds, const std::uint8_t* In,
                       std::uint8_t* Out, std::size_t Blocks, std::uint8_t* Cv);
bool DecryptCbcVaes512(TRoundKeys Drk, std::uint32_t Rounds, const std::uint8_t* In,
                       std::uint8_t* Out, std::size_t Blocks, std::uint8_t* Cv);

// The CBC kernels ask for the ciphertext this far ahead of the blocks they
// decrypt. The processor's own prefetcher stops at page edges, so a large
// log, or a mapped file whose pages lie anywhere in memory, would otherwise
// stall on the first lines of every page; decrypting runs faster than memory
// delivers. A prefetch never faults, also beyond the end of the input.
constexpr std::size_t kPrefetchAhead = 4096;

// Prefetches the Bytes of ciphertext kPrefetchAhead past In, a line at a time.
// The address is reckoned as a number: past the input's end it points at no
// object.
template <std::size_t Bytes> inline void PrefetchAhead(const std::uint8_t* In) {
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(In) + kPrefetchAhead;
    for (std::size_t i = 0; i < Bytes; i += 64) {
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + i), 0, 3);
    }
}

} // namespace vortelle::aes_kernels
