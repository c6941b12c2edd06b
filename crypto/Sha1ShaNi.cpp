// SHA-1 with the SHA extensions: SHA1RNDS4 runs four of the eighty steps of
// FIPS 180 6.1.2, SHA1NEXTE derives the E those four steps start from, and
// SHA1MSG1/SHA1MSG2 extend the message schedule four words at a time.
//
// Register layout, as the instructions expect it: the working variables A, B,
// C, D sit in one register with A in the top lane (bits 127:96) and D in the
// bottom one; E travels in the top lane of the register that carries the next
// four schedule words, W[t] in the top lane down to W[t+3] in the bottom one.

#include "crypto/Sha1Kernels.h"

#include <immintrin.h>

#include <utility>

#define VORTELLE_SHANI __attribute__((target("sha,sse4.1")))

namespace vortelle::sha1_kernels {

namespace {

// Four schedule words in, four rounds out, for step group G (steps 4G to
// 4G+3). W[G % 4] holds words 4G..4G+3 once the group has run; on entry it
// holds the words of group G - 4 when G >= 4 and they are derived here:
// W[t] = ROTL1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]) (FIPS 180 6.1.2 step 1)
// is SHA1MSG1 over groups G-4 and G-3 (the t-16 and t-14 terms), XOR group
// G-2 (t-8), then SHA1MSG2 with group G-1 (t-3, and the rotation).
template <int G> VORTELLE_SHANI inline void Group(__m128i& Abcd, __m128i& Carry, __m128i (&W)[4]) {
    if constexpr (G >= 4) {
        W[G % 4] = _mm_sha1msg2_epu32(
            _mm_xor_si128(_mm_sha1msg1_epu32(W[G % 4], W[(G + 1) % 4]), W[(G + 2) % 4]),
            W[(G + 3) % 4]);
    }
    // Carry holds E for group 0, afterwards A, B, C, D as they were at the
    // start of the previous group: four steps on, that A (rotated by 30) is E.
    const __m128i wk = G == 0 ? _mm_add_epi32(Carry, W[0]) : _mm_sha1nexte_epu32(Carry, W[G % 4]);
    Carry = Abcd;
    // Steps 0-19, 20-39, 40-59 and 60-79 use function and constant 0 to 3.
    Abcd = _mm_sha1rnds4_epu32(Abcd, wk, G / 5);
}

template <int... G>
VORTELLE_SHANI inline void Groups(__m128i& Abcd, __m128i& Carry, __m128i (&W)[4],
                                  std::integer_sequence<int, G...>) {
    (Group<G>(Abcd, Carry, W), ...);
}

} // namespace

VORTELLE_SHANI void CompressShaNi(std::array<std::uint32_t, 5>& State, THashBlock& Buffer,
                                  const std::uint8_t* In, std::size_t Blocks) {
    // Reverses the sixteen bytes: the first big-endian word of the block
    // lands in the top lane as a number.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // H0..H3 are stored low to high: reversing the lanes puts H0 on top.
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(State.data())), 0x1B);
    __m128i e = _mm_set_epi32(static_cast<int>(State[4]), 0, 0, 0);
    __m128i w[4];
    __m128i carry;
    for (; Blocks != 0; --Blocks, In += 64) {
        const __m128i abcdIn = abcd;
        const __m128i eIn = e;
        const std::uint8_t* block = StageBlock(Buffer, In);
        for (int i = 0; i < 4; ++i) {
            w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), reverse);
        }
        ClearBlock(Buffer);
        carry = e;
        Groups(abcd, carry, w, std::make_integer_sequence<int, 20>{});
        // Carry is A..D from the start of the last group: its A, rotated,
        // is E after step 79, which SHA1NEXTE adds to the E of the block.
        e = _mm_sha1nexte_epu32(carry, eIn);
        abcd = _mm_add_epi32(abcd, abcdIn);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(State.data()), _mm_shuffle_epi32(abcd, 0x1B));
    State[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
    // The registers held message words and the chaining value: clear every
    // one the kernel may have used. Naming them as clobbered also tells the
    // compiler nothing of ours survives the statement, so it cannot drop it.
    asm volatile("pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\t"
                 "pxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
                 "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
                 "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7" ::
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "memory");
#ifdef __x86_64__
    asm volatile("pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\t"
                 "pxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
                 "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\t"
                 "pxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15" ::
                     : "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15",
                       "memory");
#endif
}

} // namespace vortelle::sha1_kernels
