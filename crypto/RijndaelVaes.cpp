// VAES kernels for CBC decryption: two (256-bit) or four (512-bit) blocks per
// instruction and eight registers in flight. The chaining input of each block
// is the ciphertext block before it, assembled from the registers already
// loaded, so decrypting in place is safe. Fewer blocks than one register holds
// are left to the AES-NI kernel.

#include "crypto/RijndaelKernels.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some intrinsics from a deliberately
// undefined register and then warn about it; the values are fully written.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define VORTELLE_VAES256 __attribute__((target("vaes,avx2,aes,sse4.1")))
#define VORTELLE_VAES512 __attribute__((target("vaes,avx512f,avx2,aes,sse4.1")))

namespace vortelle::aes_kernels {

VORTELLE_VAES256 void DecryptCbcVaes256(TRoundKeys Drk, std::uint32_t Rounds, const std::uint8_t* In,
                                        std::uint8_t* Out, std::size_t Blocks, std::uint8_t* Cv) {
    constexpr int kRegs = 8;
    constexpr std::size_t kPerReg = 2;
    __m256i k[15];
    for (std::uint32_t r = 0; r <= Rounds; ++r) {
        k[r] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Drk[r])));
    }
    // The last ciphertext block so far sits in the high lane.
    __m256i last = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Cv)));

    const auto process = [&](int Count) VORTELLE_VAES256 {
        __m256i c[kRegs], b[kRegs];
        for (int i = 0; i < Count; ++i) {
            c[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(In + 32 * i));
            b[i] = _mm256_xor_si256(c[i], k[Rounds]);
        }
        for (std::uint32_t r = Rounds - 1; r >= 1; --r) {
            for (int i = 0; i < Count; ++i) {
                b[i] = _mm256_aesdec_epi128(b[i], k[r]);
            }
        }
        for (int i = 0; i < Count; ++i) {
            // [high lane of the register before, low lane of this one]
            const __m256i previous = _mm256_permute2x128_si256(i == 0 ? last : c[i - 1], c[i], 0x21);
            b[i] = _mm256_xor_si256(_mm256_aesdeclast_epi128(b[i], k[0]), previous);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 32 * i), b[i]);
        }
        last = c[Count - 1];
        In += 32 * Count;
        Out += 32 * Count;
        Blocks -= kPerReg * Count;
    };
    while (Blocks >= kRegs * kPerReg) {
        process(kRegs);
    }
    while (Blocks >= kPerReg) {
        process(1);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Cv), _mm256_extracti128_si256(last, 1));
    _mm256_zeroupper();
    if (Blocks != 0) {
        DecryptCbcAesNi(Drk, Rounds, In, Out, Blocks, Cv);
    }
}

VORTELLE_VAES512 void DecryptCbcVaes512(TRoundKeys Drk, std::uint32_t Rounds, const std::uint8_t* In,
                                        std::uint8_t* Out, std::size_t Blocks, std::uint8_t* Cv) {
    constexpr int kRegs = 8;
    constexpr std::size_t kPerReg = 4;
    __m512i k[15];
    for (std::uint32_t r = 0; r <= Rounds; ++r) {
        k[r] = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Drk[r])));
    }
    // The last ciphertext block so far sits in the highest lane.
    __m512i last = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Cv)));

    const auto process = [&](int Count) VORTELLE_VAES512 {
        __m512i c[kRegs], b[kRegs];
        for (int i = 0; i < Count; ++i) {
            c[i] = _mm512_loadu_si512(In + 64 * i);
            b[i] = _mm512_xor_si512(c[i], k[Rounds]);
        }
        for (std::uint32_t r = Rounds - 1; r >= 1; --r) {
            for (int i = 0; i < Count; ++i) {
                b[i] = _mm512_aesdec_epi128(b[i], k[r]);
            }
        }
        for (int i = 0; i < Count; ++i) {
            // [highest lane of the register before, lanes 0 to 2 of this one]
            const __m512i previous = _mm512_alignr_epi64(c[i], i == 0 ? last : c[i - 1], 6);
            b[i] = _mm512_xor_si512(_mm512_aesdeclast_epi128(b[i], k[0]), previous);
            _mm512_storeu_si512(Out + 64 * i, b[i]);
        }
        last = c[Count - 1];
        In += 64 * Count;
        Out += 64 * Count;
        Blocks -= kPerReg * Count;
    };
    while (Blocks >= kRegs * kPerReg) {
        process(kRegs);
    }
    while (Blocks >= kPerReg) {
        process(1);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Cv), _mm512_extracti32x4_epi32(last, 3));
    _mm256_zeroupper();
    if (Blocks != 0) {
        DecryptCbcAesNi(Drk, Rounds, In, Out, Blocks, Cv);
    }
}

} // namespace vortelle::aes_kernels
