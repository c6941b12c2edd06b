#include "logcore/LevelMemo.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vortelle {

namespace {

inline char DigitClass(char C) noexcept {
    return C >= '0' && C <= '9' ? '0' : C;
}

#if defined(__SSE2__)
// The 16 bytes at Bytes with each digit made '0'.
inline __m128i DigitClasses(const char* Bytes) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes));
    // Bytes of 0x80 and above are negative here, so never digits.
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    return _mm_or_si128(_mm_andnot_si128(digit, v), _mm_and_si128(digit, _mm_set1_epi8('0')));
}

inline bool SameClasses(const char* Line, const char* Start) noexcept {
    const __m128i want = _mm_load_si128(reinterpret_cast<const __m128i*>(Start));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(DigitClasses(Line), want)) == 0xFFFF;
}
#endif

} // namespace

bool TLevelMemo::Matches(const TSlot& Slot, std::string_view Line) const noexcept {
    const std::size_t size = Slot.Size;
    if (Line.size() < size) {
        return false;
    }
    const char* line = Line.data();
#if defined(__SSE2__)
    if (size >= 16) {
        std::size_t i = 0;
        for (; i + 16 <= size; i += 16) {
            if (!SameClasses(line + i, Slot.Start.data() + i)) {
                return false;
            }
        }
        if (i == size) {
            return true;
        }
        // The last bytes as the 16 that end with them: the bytes before them
        // were compared already, and the line holds all of them.
        const __m128i got = DigitClasses(line + size - 16);
        const __m128i want =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(Slot.Start.data() + size - 16));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(got, want)) == 0xFFFF;
    }
#endif
    for (std::size_t i = 0; i < size; ++i) {
        if (DigitClass(line[i]) != Slot.Start[i]) {
            return false;
        }
    }
    return true;
}

void TLevelMemo::Remember(std::string_view Line, std::size_t Reach, TLevelToken Token) noexcept {
    TSlot& slot = fSlots[fNext];
    slot.Start.fill(0);
    for (std::size_t i = 0; i < Reach; ++i) {
        slot.Start[i] = DigitClass(Line[i]);
    }
    slot.Size = Reach;
    slot.Token = Token;
    fLast = fNext;
    fNext = (fNext + 1) % kSlots;
    if (fUsed < kSlots) {
        ++fUsed;
    }
}

TLevelToken TLevelMemo::Find(std::string_view Line) noexcept {
    if (fUsed > 0) {
        if (Matches(fSlots[fLast], Line)) {
            return fSlots[fLast].Token;
        }
        for (std::size_t i = 0; i < fUsed; ++i) {
            if (i != fLast && Matches(fSlots[i], Line)) {
                fLast = i;
                return fSlots[i].Token;
            }
        }
    }
    std::size_t reach = 0;
    const TLevelToken token = FindLevelToken(Line, reach);
    if (reach > 0 && reach <= kStartBytes) {
        Remember(Line, reach, token);
    }
    return token;
}

} // namespace vortelle
