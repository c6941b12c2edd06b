// The level memo's compare on 256-bit registers (the line's 64 bytes folded
// once, two loads, a digit test and a blend each, then two compares and
// movemasks for each slot) and on 512-bit ones (one masked compare a slot).

#include "logcore/LevelMemoKernels.h"

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// GCC 12's AVX-512 headers start some intrinsics from a deliberately
// undefined register and then warn about it; the values are fully written.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace vortelle::memo_kernels {

namespace {

__attribute__((target("avx2"))) inline __m256i Folded(const char* Bytes) noexcept {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Bytes));
    // Bytes of 0x80 and above are negative here, so never digits.
    const __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8('0' - 1)),
                                           _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), v));
    return _mm256_blendv_epi8(v, _mm256_set1_epi8('0'), digit);
}

__attribute__((target("avx2"))) inline std::uint64_t SameBits(__m256i Low, __m256i High,
                                                              const char* Head) noexcept {
    const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(Head));
    const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(Head + 32));
    const auto lowBits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(Low, low)));
    const auto highBits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(High, high)));
    return (static_cast<std::uint64_t>(highBits) << 32) | lowBits;
}

} // namespace

__attribute__((target("avx2"))) std::uint32_t
MatchHeadsAvx2(const char* Line64, const std::array<char, 64>* Heads,
               const std::uint64_t* HeadBits) noexcept {
    const __m256i low = Folded(Line64);
    const __m256i high = Folded(Line64 + 32);
    // Every slot compared, without a branch: which slot matches is seldom
    // the first one tried.
    std::uint32_t matched = 0;
    for (std::size_t slot = 0; slot < kHeadSlots; ++slot) {
        const std::uint64_t want = HeadBits[slot];
        matched |=
            static_cast<std::uint32_t>((SameBits(low, high, Heads[slot].data()) & want) == want)
            << slot;
    }
    return matched;
}

__attribute__((target("avx512bw,avx512f,avx2"))) std::uint32_t
MatchHeadsAvx512(const char* Line64, const std::array<char, 64>* Heads,
                 const std::uint64_t* HeadBits) noexcept {
    const __m512i v = _mm512_loadu_si512(Line64);
    // A digit is a byte that less '0' lies below 10, unsigned.
    const __mmask64 digit =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('0')), _mm512_set1_epi8(10));
    const __m512i folded = _mm512_mask_blend_epi8(digit, v, _mm512_set1_epi8('0'));
    std::uint32_t matched = 0;
    for (std::size_t slot = 0; slot < kHeadSlots; ++slot) {
        const __mmask64 differs = _mm512_mask_cmpneq_epi8_mask(
            _cvtu64_mask64(HeadBits[slot]), folded, _mm512_load_si512(Heads[slot].data()));
        matched |= static_cast<std::uint32_t>(_cvtmask64_u64(differs) == 0) << slot;
    }
    return matched;
}

} // namespace vortelle::memo_kernels

#else

namespace vortelle::memo_kernels {

// No wide registers here: the wide tier is never chosen.
std::uint32_t MatchHeadsAvx2(const char*, const std::array<char, 64>*,
                             const std::uint64_t*) noexcept {
    return 0;
}
std::uint32_t MatchHeadsAvx512(const char*, const std::array<char, 64>*,
                               const std::uint64_t*) noexcept {
    return 0;
}

} // namespace vortelle::memo_kernels

#endif
