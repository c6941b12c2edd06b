// The scan's kernel on 512-bit registers, four blocks each. The register of
// the blocks before four blocks is made from theirs and the one before: their
// exclusive or is zero in both 64-bit halves of a lane exactly where two
// blocks are equal. Each lane's halves are or-ed together (a swap of the
// halves and an or), so a lane of two equal blocks holds two zero words; the
// words of a group are folded into one register by their minimum, and the
// group is tested once. (On 256-bit registers the same steps run no faster
// than the portable loop, which reads two words a block.)

#include "logcore/RepeatedBlockKernels.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some intrinsics from a deliberately
// undefined register and then warn about it; the values are fully written.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define VORTELLE_AVX512 __attribute__((target("avx512f,avx2")))

namespace vortelle::scan_kernels {

VORTELLE_AVX512 std::size_t SkipDistinctAvx512(const std::uint8_t* Blocks, std::size_t Count) {
    std::size_t i = 1;
    while (i + kGroupBlocks <= Count) {
        const std::uint8_t* const before = Blocks + 16 * (i - 1);
        // Each register of four blocks is loaded once: the register of the
        // blocks before them is made from it and the one before, and the
        // first from one load of the block before the group.
        __m512i last =
            _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(before)));
        last = _mm512_shuffle_i64x2(last, last, 0);
        // The least word of every lane seen: zero once two blocks were equal.
        __m512i least = _mm512_set1_epi64(-1);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < kGroupBlocks / 4; ++j) {
            const __m512i blocks = _mm512_loadu_si512(before + 16 + 64 * j);
            const __m512i x = _mm512_xor_si512(blocks, _mm512_alignr_epi64(blocks, last, 6));
            last = blocks;
            const __m512i lane = _mm512_or_si512(x, _mm512_shuffle_epi32(x, _MM_PERM_BADC));
            least = _mm512_min_epu64(least, lane);
        }
        if (_mm512_testn_epi64_mask(least, least) != 0) {
            break;
        }
        i += kGroupBlocks;
    }
    _mm256_zeroupper();
    return i;
}

} // namespace vortelle::scan_kernels
