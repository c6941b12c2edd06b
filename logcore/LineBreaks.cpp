/*
 * Counts line breaks, marks the bytes they end at and finds the next LF or CR. Counting and
 * marking go to the kernel of the preferred tier, the search to the portable one. The portable
 * kernels take whole blocks with SSE2 where it is compiled in, and a byte loop does the rest.
 * Whether a CR ends a line depends on the byte after it, so each kernel that pairs them has a rule
 * for reading one byte ahead.
 */
#include "logcore/LineBreaks.h"

#include "crypto/CpuFeatures.h"
#include "logcore/LineBreakKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>

namespace vortelle {

namespace {

constexpr std::uint8_t kLF = '\n';
constexpr std::uint8_t kCR = '\r';

} // namespace

namespace break_kernels {

// Counts the LFs and the CRs that no LF follows: for a, CR, LF, b, CR, c the block loop adds 3 and
// takes 1 back for the pair, leaving 2. Data[Size] must be readable: a CR in the last byte is not
// counted when an LF stands there, and a count that starts at Size takes that LF.
std::uint64_t CountBreaksPortable(const std::uint8_t* Data, std::size_t Size) noexcept {
    std::uint64_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time: compares give 0xFF per hit, subtracted from byte
    // counters that are summed (psadbw) before any can overflow.
    const __m128i lfs = _mm_set1_epi8(static_cast<char>(kLF));
    const __m128i crs = _mm_set1_epi8(static_cast<char>(kCR));
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= Size) {
        __m128i add = zero;
        __m128i sub = zero;
        // A byte is never both LF and CR, so a counter grows by at most 1 a round, and 255 rounds
        // (4080 bytes) just fit in its 8 bits.
        for (int round = 0; round < 255 && i + 16 <= Size; ++round, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i + 1));
            const __m128i cr = _mm_cmpeq_epi8(v, crs);
            add = _mm_sub_epi8(add, _mm_cmpeq_epi8(v, lfs));
            add = _mm_sub_epi8(add, cr);
            sub = _mm_sub_epi8(sub, _mm_and_si128(cr, _mm_cmpeq_epi8(after, lfs)));
        }
        const __m128i a = _mm_sad_epu8(add, zero);
        const __m128i b = _mm_sad_epu8(sub, zero);
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(a)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a))) -
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(b)) -
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(b, b)));
    }
#endif
    for (; i < Size; ++i) {
        count += static_cast<std::uint64_t>((Data[i] == kLF) |
                                            ((Data[i] == kCR) & (Data[i + 1] != kLF)));
    }
    return count;
}

// Returns Size when there is no break byte from From on, and reads nothing at or past Size.
std::size_t FindBreakBytePortable(const std::uint8_t* Data, std::size_t From,
                                  std::size_t Size) noexcept {
    std::size_t i = From;
#if defined(__SSE2__)
    const __m128i lfs = _mm_set1_epi8(static_cast<char>(kLF));
    const __m128i crs = _mm_set1_epi8(static_cast<char>(kCR));
    for (; i + 16 <= Size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i));
        const auto bits = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lfs), _mm_cmpeq_epi8(v, crs))));
        if (bits != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(bits));
        }
    }
#endif
    for (; i < Size; ++i) {
        if (IsBreakByte(Data[i])) {
            return i;
        }
    }
    return Size;
}

// Bit j of Masks[w] stands for byte 64 * w + j, so a break that ends at byte 70 sets bit 6 of
// Masks[1]. Each word is overwritten whole, and in a last word cut short the bits past Size are 0.
void MarkBreakEndsBytewise(const std::uint8_t* Data, std::size_t From, std::size_t Size,
                           std::size_t Readable, std::uint64_t* Masks) noexcept {
    for (std::size_t word = From; word < Size; word += 64) {
        std::uint64_t bits = 0;
        const std::size_t end = Size - word < 64 ? Size - word : 64;
        for (std::size_t j = 0; j < end; ++j) {
            const std::size_t i = word + j;
            // A CR LF is marked at its LF alone. A CR in the last readable byte has no next byte
            // to test and counts as an end.
            const bool pairs = i + 1 < Readable && Data[i + 1] == kLF;
            const bool ends = Data[i] == kLF || (Data[i] == kCR && !pairs);
            bits |= static_cast<std::uint64_t>(ends) << j;
        }
        Masks[word / 64] = bits;
    }
}

void MarkBreakEndsPortable(const std::uint8_t* Data, std::size_t Size, std::size_t Readable,
                           std::uint64_t* Masks) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lfs = _mm_set1_epi8(static_cast<char>(kLF));
    const __m128i crs = _mm_set1_epi8(static_cast<char>(kCR));
    // A whole word whose next byte may be read: each 16 bytes' ends are the
    // LFs and the CRs whose next byte (one unaligned load on) is no LF.
    for (; i + 64 <= Size && i + 64 < Readable; i += 64) {
        std::uint64_t bits = 0;
        for (std::size_t part = 0; part < 64; part += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i + part));
            const __m128i after =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i + part + 1));
            const __m128i ends =
                _mm_or_si128(_mm_cmpeq_epi8(v, lfs),
                             _mm_andnot_si128(_mm_cmpeq_epi8(after, lfs), _mm_cmpeq_epi8(v, crs)));
            // Each part's 16 bits move to their place in the word: byte 35 is bit 3 of the part at
            // 32.
            bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(ends)))
                    << part;
        }
        Masks[i / 64] = bits;
    }
#endif
    // Takes the words left over, even a full one if its next byte is not readable: with Size and
    // Readable both 128, bytes 64 to 127 are marked here.
    MarkBreakEndsBytewise(Data, i, Size, Readable, Masks);
}

} // namespace break_kernels

std::uint64_t CountBreaks(const std::uint8_t* Data, std::size_t Size) noexcept {
    switch (PreferredBreakTier()) {
    case TBreakTier::Portable:
        break;
    case TBreakTier::Avx2:
        return break_kernels::CountBreaksAvx2(Data, Size);
    case TBreakTier::Avx512:
        return break_kernels::CountBreaksAvx512(Data, Size);
    }
    return break_kernels::CountBreaksPortable(Data, Size);
}

void MarkBreakEnds(const std::uint8_t* Data, std::size_t Size, std::size_t Readable,
                   std::uint64_t* Masks) noexcept {
    switch (PreferredBreakTier()) {
    case TBreakTier::Portable:
        break;
    case TBreakTier::Avx2:
        break_kernels::MarkBreakEndsAvx2(Data, Size, Readable, Masks);
        return;
    case TBreakTier::Avx512:
        break_kernels::MarkBreakEndsAvx512(Data, Size, Readable, Masks);
        return;
    }
    break_kernels::MarkBreakEndsPortable(Data, Size, Readable, Masks);
}

// For a CR LF the index returned is that of the CR, so stepping over the LF after it is left to
// the caller.
std::size_t FindBreakByte(const std::uint8_t* Data, std::size_t From, std::size_t Size) noexcept {
    return break_kernels::FindBreakBytePortable(Data, From, Size);
}

} // namespace vortelle
