// AES-NI kernels: one 128-bit block per instruction, eight blocks in flight
// for CBC decryption, whose blocks are independent of each other.

#include "crypto/RijndaelKernels.h"
#include "crypto/SecureWipe.h"

#include <immintrin.h>

// Runs the AES rounds in hardware on round keys that TRijndael has already expanded, so no key is
// derived here. Two functions handle single blocks; the CBC one works in groups of eight, finishes
// singly, and also takes the blocks the VAES kernels leave over. The target attribute only lets
// the compiler emit these instructions, so callers must pick the tier first.
#define VORTELLE_AESNI __attribute__((target("aes,sse4.1")))

namespace vortelle::aes_kernels {

namespace {
VORTELLE_AESNI inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
VORTELLE_AESNI inline void Store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
// Sets both words of Seen where the blocks A and B are equal: their XOR is
// zero in both halves, which the OR with its halves swapped brings together.
VORTELLE_AESNI inline __m128i NoteEqual(__m128i Seen, __m128i A, __m128i B) {
    const __m128i x = _mm_xor_si128(A, B);
    const __m128i lane = _mm_or_si128(x, _mm_shuffle_epi32(x, 0x4E));
    return _mm_or_si128(Seen, _mm_cmpeq_epi64(lane, _mm_setzero_si128()));
}
} // namespace

VORTELLE_AESNI void EncryptBlockAesNi(TRoundKeys Rk, std::uint32_t Rounds, const std::uint8_t* In,
                                      std::uint8_t* Out) {
    __m128i b = _mm_xor_si128(Load(In), Load(Rk[0]));
    for (std::uint32_t r = 1; r < Rounds; ++r) {
        b = _mm_aesenc_si128(b, Load(Rk[r]));
    }
    Store(Out, _mm_aesenclast_si128(b, Load(Rk[Rounds])));
}

VORTELLE_AESNI void DecryptBlockAesNi(TRoundKeys Drk, std::uint32_t Rounds, const std::uint8_t* In,
                                      std::uint8_t* Out) {
    __m128i b = _mm_xor_si128(Load(In), Load(Drk[Rounds]));
    // Keys run backwards: with 10 rounds, row 10 is already mixed in, rows 9 to 1 follow here and
    // row 0 goes to the last round.
    for (std::uint32_t r = Rounds - 1; r >= 1; --r) {
        b = _mm_aesdec_si128(b, Load(Drk[r]));
    }
    Store(Out, _mm_aesdeclast_si128(b, Load(Drk[0])));
}

VORTELLE_AESNI bool DecryptCbcAesNi(TRoundKeys Drk, std::uint32_t Rounds, const std::uint8_t* In,
                                    std::uint8_t* Out, std::size_t Blocks, std::uint8_t* Cv) {
    constexpr int kLanes = 8;
    __m128i k[15];
    for (std::uint32_t r = 0; r <= Rounds; ++r) {
        k[r] = Load(Drk[r]);
    }
    __m128i previous = Load(Cv);
    __m128i seen = _mm_setzero_si128();
    while (Blocks >= kLanes) {
        // All ciphertext is loaded before anything is stored, so decrypting
        // in place is safe.
        PrefetchAhead<16 * kLanes>(In);
        __m128i c[kLanes], b[kLanes];
#pragma GCC unroll 8
        for (int i = 0; i < kLanes; ++i) {
            c[i] = Load(In + 16 * i);
            b[i] = _mm_xor_si128(c[i], k[Rounds]);
        }
        for (std::uint32_t r = Rounds - 1; r >= 1; --r) {
#pragma GCC unroll 8
            for (int i = 0; i < kLanes; ++i) {
                b[i] = _mm_aesdec_si128(b[i], k[r]);
            }
        }
#pragma GCC unroll 8
        for (int i = 0; i < kLanes; ++i) {
            b[i] = _mm_aesdeclast_si128(b[i], k[0]);
            Store(Out + 16 * i, _mm_xor_si128(b[i], i == 0 ? previous : c[i - 1]));
            seen = NoteEqual(seen, c[i], i == 0 ? previous : c[i - 1]);
        }
        previous = c[kLanes - 1];
        In += 16 * kLanes;
        Out += 16 * kLanes;
        Blocks -= kLanes;
    }
    for (; Blocks != 0; --Blocks) {
        const __m128i c = Load(In);
        __m128i b = _mm_xor_si128(c, k[Rounds]);
        for (std::uint32_t r = Rounds - 1; r >= 1; --r) {
            b = _mm_aesdec_si128(b, k[r]);
        }
        Store(Out, _mm_xor_si128(_mm_aesdeclast_si128(b, k[0]), previous));
        seen = NoteEqual(seen, c, previous);
        previous = c;
        In += 16;
        Out += 16;
    }
    Store(Cv, previous);
    // The round keys spilled to the stack are key material.
    SecureWipe(k, sizeof k);
    return _mm_testz_si128(seen, seen) == 0;
}

} // namespace vortelle::aes_kernels
