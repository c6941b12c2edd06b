// The level memo's compare on 256-bit registers: the line's 64 bytes folded
// once (two loads, a digit test and a blend each), then two compares and
// movemasks for each slot.

#include "logcore/LevelMemoKernels.h"

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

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

} // namespace vortelle::memo_kernels

#else

namespace vortelle::memo_kernels {

// No wide registers here: the wide tier is never chosen.
std::uint32_t MatchHeadsAvx2(const char*, const std::array<char, 64>*,
                             const std::uint64_t*) noexcept {
    return 0;
}

} // namespace vortelle::memo_kernels

#endif
