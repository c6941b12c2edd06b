// The line break counts on 256-bit and 512-bit registers. A byte ends a
// line when it is an LF, or a CR whose next byte is not an LF: the next
// bytes are one unaligned load further on, so a CR at the end of a block
// pairs with the first byte of the next block (or with Data[Size]) without
// carrying state across blocks.

#include "logcore/LineBreakKernels.h"

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// GCC 12's AVX-512 headers start some intrinsics from a deliberately
// undefined register and then warn about it; the values are fully written.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define VORTELLE_AVX2 __attribute__((target("avx2")))
#define VORTELLE_AVX512BW __attribute__((target("avx512bw,avx512f,avx2,popcnt")))

namespace vortelle::break_kernels {

namespace {

constexpr char kLF = '\n';
constexpr char kCR = '\r';

// The mask of the first Count bytes of a register, Count < 64.
constexpr std::uint64_t LowBits(std::size_t Count) noexcept {
    return (std::uint64_t{1} << Count) - 1;
}

} // namespace

VORTELLE_AVX2 std::uint64_t CountBreaksAvx2(const std::uint8_t* Data, std::size_t Size) noexcept {
    std::uint64_t count = 0;
    std::size_t i = 0;
    const __m256i lfs = _mm256_set1_epi8(kLF);
    const __m256i crs = _mm256_set1_epi8(kCR);
    const __m256i zero = _mm256_setzero_si256();
    while (i + 32 <= Size) {
        // Each break byte subtracts 0xFF (adds one) from a byte counter; the
        // counters are summed (vpsadbw) before any can pass 255.
        __m256i sum = zero;
        for (int round = 0; round < 255 && i + 32 <= Size; ++round, i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + i));
            const __m256i after =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + i + 1));
            const __m256i lf = _mm256_cmpeq_epi8(v, lfs);
            const __m256i loneCr =
                _mm256_andnot_si256(_mm256_cmpeq_epi8(after, lfs), _mm256_cmpeq_epi8(v, crs));
            sum = _mm256_sub_epi8(sum, _mm256_or_si256(lf, loneCr));
        }
        const __m256i words = _mm256_sad_epu8(sum, zero);
        const __m128i pair =
            _mm_add_epi64(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(pair)) +
                 static_cast<std::uint64_t>(_mm_extract_epi64(pair, 1));
    }
    _mm256_zeroupper();
    return count + CountBreaksPortable(Data + i, Size - i);
}

VORTELLE_AVX512BW std::uint64_t CountBreaksAvx512(const std::uint8_t* Data,
                                                  std::size_t Size) noexcept {
    std::uint64_t count = 0;
    std::size_t i = 0;
    const __m512i lfs = _mm512_set1_epi8(kLF);
    const __m512i crs = _mm512_set1_epi8(kCR);
    for (; i + 64 <= Size; i += 64) {
        const __m512i v = _mm512_loadu_si512(Data + i);
        const __m512i after = _mm512_loadu_si512(Data + i + 1);
        const __mmask64 lf = _mm512_cmpeq_epi8_mask(v, lfs);
        const __mmask64 loneCr =
            _kandn_mask64(_mm512_cmpeq_epi8_mask(after, lfs), _mm512_cmpeq_epi8_mask(v, crs));
        count += static_cast<std::uint64_t>(std::popcount(_cvtmask64_u64(_kor_mask64(lf, loneCr))));
    }
    if (i < Size) {
        // Fewer than 64 bytes: masked loads read Data[i, Size) and the bytes
        // after them, Data[i + 1, Size], and nothing beyond.
        const __mmask64 rest = LowBits(Size - i);
        const __m512i v = _mm512_maskz_loadu_epi8(rest, Data + i);
        const __m512i after = _mm512_maskz_loadu_epi8(rest, Data + i + 1);
        const __mmask64 lf = _mm512_mask_cmpeq_epi8_mask(rest, v, lfs);
        const __mmask64 loneCr = _kandn_mask64(_mm512_cmpeq_epi8_mask(after, lfs),
                                               _mm512_mask_cmpeq_epi8_mask(rest, v, crs));
        count += static_cast<std::uint64_t>(std::popcount(_cvtmask64_u64(_kor_mask64(lf, loneCr))));
    }
    _mm256_zeroupper();
    return count;
}

VORTELLE_AVX2 void MarkBreakEndsAvx2(const std::uint8_t* Data, std::size_t Size,
                                     std::size_t Readable, std::uint64_t* Masks) noexcept {
    std::size_t i = 0;
    const __m256i lfs = _mm256_set1_epi8(kLF);
    const __m256i crs = _mm256_set1_epi8(kCR);
    for (; i + 64 <= Size && i + 64 < Readable; i += 64) {
        std::uint64_t bits = 0;
        for (std::size_t part = 0; part < 64; part += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + i + part));
            const __m256i after =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + i + part + 1));
            const __m256i ends = _mm256_or_si256(
                _mm256_cmpeq_epi8(v, lfs),
                _mm256_andnot_si256(_mm256_cmpeq_epi8(after, lfs), _mm256_cmpeq_epi8(v, crs)));
            bits |=
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(ends)))
                << part;
        }
        Masks[i / 64] = bits;
    }
    _mm256_zeroupper();
    MarkBreakEndsBytewise(Data, i, Size, Readable, Masks);
}

VORTELLE_AVX512BW void MarkBreakEndsAvx512(const std::uint8_t* Data, std::size_t Size,
                                           std::size_t Readable, std::uint64_t* Masks) noexcept {
    std::size_t i = 0;
    const __m512i lfs = _mm512_set1_epi8(kLF);
    const __m512i crs = _mm512_set1_epi8(kCR);
    for (; i + 64 <= Size && i + 64 < Readable; i += 64) {
        const __m512i v = _mm512_loadu_si512(Data + i);
        const __m512i after = _mm512_loadu_si512(Data + i + 1);
        const __mmask64 lf = _mm512_cmpeq_epi8_mask(v, lfs);
        const __mmask64 loneCr =
            _kandn_mask64(_mm512_cmpeq_epi8_mask(after, lfs), _mm512_cmpeq_epi8_mask(v, crs));
        Masks[i / 64] = _cvtmask64_u64(_kor_mask64(lf, loneCr));
    }
    _mm256_zeroupper();
    MarkBreakEndsBytewise(Data, i, Size, Readable, Masks);
}

} // namespace vortelle::break_kernels

#else

namespace vortelle::break_kernels {

// No wide registers here: the tiers are never chosen, and forward to the
// portable kernel should a caller name them.
std::uint64_t CountBreaksAvx2(const std::uint8_t* Data, std::size_t Size) noexcept {
    return CountBreaksPortable(Data, Size);
}
std::uint64_t CountBreaksAvx512(const std::uint8_t* Data, std::size_t Size) noexcept {
    return CountBreaksPortable(Data, Size);
}
void MarkBreakEndsAvx2(const std::uint8_t* Data, std::size_t Size, std::size_t Readable,
                       std::uint64_t* Masks) noexcept {
    MarkBreakEndsPortable(Data, Size, Readable, Masks);
}
void MarkBreakEndsAvx512(const std::uint8_t* Data, std::size_t Size, std::size_t Readable,
                         std::uint64_t* Masks) noexcept {
    MarkBreakEndsPortable(Data, Size, Readable, Masks);
}

} // namespace vortelle::break_kernels

#endif
