// VAES kernels for CBC decryption: two (256-bit) or four (512-bit) blocks per
// instruction and several registers in flight, since the blocks of CBC
// decryption are independent. Fewer blocks than one register holds are left
// to the AES-NI kernel.

#include "crypto/RijndaelKernels.h"
#include "crypto/SecureWipe.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some intrinsics from a deliberately
// undefined register and then warn about it; the values are fully written.
// Clang has no -Wmaybe-uninitialized and would warn about the unknown name.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define VORTELLE_VAES256 __attribute__((target("vaes,avx2,aes,sse4.1")))
#define VORTELLE_VAES512 __attribute__((target("vaes,avx512f,avx2,aes,sse4.1")))
#define VORTELLE_INLINE inline __attribute__((always_inline))

namespace vortelle::aes_kernels {

namespace {

// Decrypts Count registers of two blocks each. The chaining input of a block
// is the ciphertext block before it, read from In; the outputs are stored
// last register first, so each read happens before any store that could
// overwrite it when decrypting in place. Block -1 is the chaining value Cv.
// Both words of a block's lane in Seen are set where the block equals its
// chaining input: their XOR is zero in both halves, which the OR with its
// halves swapped brings together. The ciphertext is read once more for that,
// from the first-level cache.
template <int Count>
VORTELLE_VAES256 VORTELLE_INLINE void Process256(const __m256i* K, std::uint32_t Rounds,
                                                 const std::uint8_t* In, std::uint8_t* Out,
                                                 __m128i Cv, __m256i& Seen) {
    __m256i b[Count];
#pragma GCC unroll 8
    for (int i = 0; i < Count; ++i) {
        b[i] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(In + 32 * i)),
                                K[Rounds]);
    }
    for (std::uint32_t r = Rounds - 1; r >= 1; --r) {
        const __m256i k = K[r];
#pragma GCC unroll 8
        for (int i = 0; i < Count; ++i) {
            b[i] = _mm256_aesdec_epi128(b[i], k);
        }
    }
#pragma GCC unroll 8
    for (int i = Count - 1; i >= 0; --i) {
        __m256i previous;
        if (i == 0) {
            previous =
                _mm256_inserti128_si256(_mm256_castsi128_si256(Cv),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(In)), 1);
        } else {
            previous = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(In + 32 * i - 16));
        }
        const __m256i x = _mm256_xor_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(In + 32 * i)), previous);
        Seen = _mm256_or_si256(Seen,
                               _mm256_cmpeq_epi64(_mm256_or_si256(x, _mm256_shuffle_epi32(x, 0x4E)),
                                                  _mm256_setzero_si256()));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 32 * i),
                            _mm256_xor_si256(_mm256_aesdeclast_epi128(b[i], K[0]), previous));
    }
}

// The same with four blocks a register. The words of a block and of its
// chaining input are compared into a mask; bit 2n of Seen is set where both
// words of block n were equal. The masks are combined by the integer units,
// which the AES rounds leave free.
template <int Count>
VORTELLE_VAES512 VORTELLE_INLINE void Process512(const __m512i* K, std::uint32_t Rounds,
                                                 const std::uint8_t* In, std::uint8_t* Out,
                                                 __m128i Cv, unsigned& Seen) {
    __m512i c[Count];
    __m512i b[Count];
#pragma GCC unroll 8
    for (int i = 0; i < Count; ++i) {
        c[i] = _mm512_loadu_si512(In + 64 * i);
        b[i] = _mm512_xor_si512(c[i], K[Rounds]);
    }
    for (std::uint32_t r = Rounds - 1; r >= 1; --r) {
        const __m512i k = K[r];
#pragma GCC unroll 8
        for (int i = 0; i < Count; ++i) {
            b[i] = _mm512_aesdec_epi128(b[i], k);
        }
    }
#pragma GCC unroll 8
    for (int i = Count - 1; i >= 0; --i) {
        __m512i previous;
        if (i == 0) {
            // [Cv, blocks 0 to 2]
            previous = _mm512_inserti32x4(_mm512_castsi256_si512(_mm256_castsi128_si256(Cv)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(In)), 1);
            previous = _mm512_inserti64x4(
                previous, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(In + 16)), 1);
        } else {
            previous = _mm512_loadu_si512(In + 64 * i - 16);
        }
        const unsigned equalWords = _mm512_cmpeq_epi64_mask(c[i], previous);
        Seen |= equalWords & (equalWords >> 1);
        _mm512_storeu_si512(Out + 64 * i,
                            _mm512_xor_si512(_mm512_aesdeclast_epi128(b[i], K[0]), previous));
    }
}

} // namespace

VORTELLE_VAES256 bool DecryptCbcVaes256(TRoundKeys Drk, std::uint32_t Rounds,
                                        const std::uint8_t* In, std::uint8_t* Out,
                                        std::size_t Blocks, std::uint8_t* Cv) {
    __m256i k[15];
    for (std::uint32_t r = 0; r <= Rounds; ++r) {
        k[r] =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Drk[r])));
    }
    __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Cv));
    __m256i seen = _mm256_setzero_si256();
    constexpr int kRegs = 6;
    while (Blocks >= 2 * kRegs) {
        PrefetchAhead<32 * kRegs>(In);
        const __m128i next =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 32 * kRegs - 16));
        Process256<kRegs>(k, Rounds, In, Out, cv, seen);
        cv = next;
        In += 32 * kRegs;
        Out += 32 * kRegs;
        Blocks -= 2 * kRegs;
    }
    while (Blocks >= 2) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 16));
        Process256<1>(k, Rounds, In, Out, cv, seen);
        cv = next;
        In += 32;
        Out += 32;
        Blocks -= 2;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Cv), cv);
    // The round keys spilled to the stack are key material.
    SecureWipe(k, sizeof k);
    bool equal = _mm256_testz_si256(seen, seen) == 0;
    _mm256_zeroupper();
    if (Blocks != 0) {
        equal |= DecryptCbcAesNi(Drk, Rounds, In, Out, Blocks, Cv);
    }
    return equal;
}

VORTELLE_VAES512 bool DecryptCbcVaes512(TRoundKeys Drk, std::uint32_t Rounds,
                                        const std::uint8_t* In, std::uint8_t* Out,
                                        std::size_t Blocks, std::uint8_t* Cv) {
    __m512i k[15];
    for (std::uint32_t r = 0; r <= Rounds; ++r) {
        k[r] = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Drk[r])));
    }
    __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Cv));
    unsigned seen = 0;
    constexpr int kRegs = 4;
    while (Blocks >= 4 * kRegs) {
        PrefetchAhead<64 * kRegs>(In);
        const __m128i next =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 64 * kRegs - 16));
        Process512<kRegs>(k, Rounds, In, Out, cv, seen);
        cv = next;
        In += 64 * kRegs;
        Out += 64 * kRegs;
        Blocks -= 4 * kRegs;
    }
    while (Blocks >= 4) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 48));
        Process512<1>(k, Rounds, In, Out, cv, seen);
        cv = next;
        In += 64;
        Out += 64;
        Blocks -= 4;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Cv), cv);
    // The round keys spilled to the stack are key material.
    SecureWipe(k, sizeof k);
    bool equal = (seen & 0x55) != 0;
    _mm256_zeroupper();
    if (Blocks != 0) {
        equal |= DecryptCbcAesNi(Drk, Rounds, In, Out, Blocks, Cv);
    }
    return equal;
}

} // namespace vortelle::aes_kernels
