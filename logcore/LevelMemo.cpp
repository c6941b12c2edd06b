#include "logcore/LevelMemo.h"

#include "crypto/CpuFeatures.h"
#include "logcore/LevelMemoKernels.h"

#include <bit>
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

static_assert(TLevelMemo::kSlots == memo_kernels::kHeadSlots);

TLevelMemo::TLevelMemo() noexcept {
    switch (PreferredBreakTier()) {
    case TBreakTier::Portable:
        fWide = 0;
        break;
    case TBreakTier::Avx2:
        fWide = 2;
        break;
    case TBreakTier::Avx512:
        fWide = 5;
        break;
    }
}

bool TLevelMemo::Matches(std::size_t Slot, std::string_view Line) const noexcept {
    const std::size_t size = fSizes[Slot];
    const char* line = Line.data();
    const char* start = fSlots[Slot].Start.data();
#if defined(__SSE2__)
    if (size >= 16) {
        for (std::size_t i = 0; i + 16 < size; i += 16) {
            if (!SameClasses(line + i, start + i)) {
                return false;
            }
        }
        // The last bytes as the 16 that end with them: the bytes before them
        // were compared already, and the line holds all of them.
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + size - 16));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(DigitClasses(line + size - 16), tail)) == 0xFFFF;
    }
    if (Line.size() >= 16) {
        const auto want = static_cast<std::uint32_t>((1u << size) - 1);
        const __m128i got = _mm_cmpeq_epi8(DigitClasses(line),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(start)));
        return (static_cast<std::uint32_t>(_mm_movemask_epi8(got)) & want) == want;
    }
#endif
    for (std::size_t i = 0; i < size; ++i) {
        if (DigitClass(line[i]) != start[i]) {
            return false;
        }
    }
    return true;
}

void TLevelMemo::Remember(std::string_view Line, std::size_t Reach, TLevelToken Token) noexcept {
    // A slot not in use, else the one matched longest ago.
    std::size_t slot = 0;
    for (std::size_t i = 1; i < kSlots; ++i) {
        if (fUsedAt[i] < fUsedAt[slot]) {
            slot = i;
        }
    }
    TSlot& taken = fSlots[slot];
    for (std::size_t i = 0; i < Reach; ++i) {
        taken.Start[i] = DigitClass(Line[i]);
    }
    taken.Token = Token;
    std::array<char, kHeadBytes>& head = fHeads[slot];
    head.fill(0);
    const std::size_t headSize = Reach < kHeadBytes ? Reach : kHeadBytes;
    std::memcpy(head.data(), taken.Start.data(), headSize);
    fHeadBits[slot] = Reach < kHeadBytes ? (std::uint64_t{1} << Reach) - 1 : ~std::uint64_t{0};
    const std::uint32_t bit = 1u << slot;
    fShortSlots = Reach <= kHeadBytes ? fShortSlots | bit : fShortSlots & ~bit;
    fSizes[slot] = static_cast<std::uint16_t>(Reach);
    fKeys[slot] = taken.Start[Reach - 2];
    fUsedAt[slot] = ++fClock;
    fLastMatched = slot;
    fSlotsUsed = true;
}

void TLevelMemo::EndWindow() noexcept {
    if (fHits * 2 < fLooks) {
        fSkipped = fSkip;
        fSkip = fSkip * 2 > kMostSkipped ? kMostSkipped : fSkip * 2;
    } else {
        fSkip = kWindow;
    }
    fLooks = 0;
    fHits = 0;
}

TLevelToken TLevelMemo::Hit(std::size_t Slot) noexcept {
    // Wraps after 2^32 look-ups: the order of the slots is only a guess at
    // which to keep.
    fUsedAt[Slot] = ++fClock;
    fLastMatched = Slot;
    Count(true);
    return fSlots[Slot].Token;
}

std::size_t TLevelMemo::FindSlot(std::uint32_t Candidates, std::string_view Line) const noexcept {
    // The slot last matched first: lines of one level often follow each
    // other.
    const std::size_t last = fLastMatched;
    if ((Candidates >> last & 1u) != 0) {
        if (Matches(last, Line)) {
            return last;
        }
        Candidates &= ~(1u << last);
    }
    while (Candidates != 0) {
        const auto slot = static_cast<std::size_t>(std::countr_zero(Candidates));
        Candidates &= Candidates - 1;
        if (Matches(slot, Line)) {
            return slot;
        }
    }
    return kSlots;
}

TLevelToken TLevelMemo::FindUnkept(std::string_view Line) noexcept {
    if (TakesColumns(Line)) {
        // The columns were looked in, and hold no start of Line's.
    } else if (!Line.empty() && Line.front() == '<') {
        return FindLevelToken(Line);
    } else if (fSkipped > 0) {
        --fSkipped;
        return FindLevelToken(Line);
    }
    if (!fSlotsUsed) {
        return Miss(Line);
    }
    // The slots whose size the line has and whose key byte it holds (the
    // byte before a start's last, where the starts of one layout's levels
    // differ), found without a branch per slot.
    const auto candidates = [&](std::uint32_t Among) {
        std::uint32_t found = 0;
        for (std::size_t i = 0; i < kSlots; ++i) {
            const std::size_t size = fSizes[i];
            const bool fits = size != 0 && size <= Line.size();
            const char key = fits ? DigitClass(Line[size - 2]) : 0;
            found |= static_cast<std::uint32_t>(fits && key == fKeys[i]) << i;
        }
        return found & Among;
    };
    std::size_t slot = kSlots;
    if (fWide != 0) {
        // The starts within kHeadBytes against the line's first kHeadBytes,
        // all at once; a shorter line's bytes copied out first, so that no
        // byte past it is read.
        std::uint32_t shortSlots = fShortSlots;
        const char* head = Line.data();
        alignas(32) std::array<char, kHeadBytes> padded{};
        if (Line.size() < kHeadBytes) {
            for (std::size_t i = 0; i < kSlots; ++i) {
                shortSlots &= ~(static_cast<std::uint32_t>(fSizes[i] > Line.size()) << i);
            }
            std::memcpy(padded.data(), Line.data(), Line.size());
            head = padded.data();
        }
        if (shortSlots != 0) {
            const std::uint32_t matched =
                shortSlots &
                (fWide == 5 ? memo_kernels::MatchHeadsAvx512(head, fHeads.data(), fHeadBits.data())
                            : memo_kernels::MatchHeadsAvx2(head, fHeads.data(), fHeadBits.data()));
            if (matched != 0) {
                // The slot last matched when it is among them, so that runs of
                // one layout's levels keep their slots.
                slot = (matched >> fLastMatched & 1u) != 0
                           ? fLastMatched
                           : static_cast<std::size_t>(std::countr_zero(matched));
            }
        }
        if (slot == kSlots && fShortSlots != AllSlots()) {
            slot = FindSlot(candidates(~fShortSlots), Line);
        }
    } else {
        const std::size_t last = fLastMatched;
        if (fSizes[last] != 0 && fSizes[last] <= Line.size() &&
            DigitClass(Line[fSizes[last] - 2]) == fKeys[last] && Matches(last, Line)) {
            return Hit(last);
        }
        slot = FindSlot(candidates(AllSlots()), Line);
    }
    if (slot < kSlots) {
        return Hit(slot);
    }
    return Miss(Line);
}

TLevelToken TLevelMemo::Miss(std::string_view Line) noexcept {
    std::size_t reach = 0;
    const TLevelToken token = FindLevelToken(Line, reach);
    // Only a line that could have been remembered counts as a miss: lines
    // of a layout the memo never takes (JSON, syslog) leave it as it is.
    if (reach > 0 && reach <= kStartBytes) {
        if (TLevelColumns::Fits(token, reach)) {
            fColumns.Remember(Line, reach, token);
        } else {
            Remember(Line, reach, token);
        }
        Count(false);
    }
    return token;
}

} // namespace vortelle
