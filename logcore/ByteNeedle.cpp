/*
 * Turns a literal needle into one 256-entry acceptance table per unit and searches raw bytes with
 * these tables. The table from ShownBytes feeds both WordBytes and the TByteNeedle constructor, so
 * it has to be built first. The constructor also picks an anchor, the unit that the fewest bytes
 * can stand for; Find scans for the anchor's bytes and tests the whole needle only where one of
 * them stands.
 */
#include "logcore/ByteNeedle.h"

#include "logcore/CaseFolding.h"
#include "logcore/LogText.h"
#include "logcore/TextMatcher.h"
#include "sysutil/CodePage.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vortelle {

std::array<char16_t, 256> ShownBytes(const TCodePage& CodePage) {
    std::array<char16_t, 256> shown{};
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        shown[static_cast<std::size_t>(b)] = CodePage.ToUtf16({&byte, 1}).at(0);
    }
    // Set after the loop so that these three win over what the code page gives.
    shown[0] = kNulSymbol;
    shown['\r'] = u'\n';
    shown['\n'] = u'\n';
    return shown;
}

std::array<bool, 256> WordBytes(const std::array<char16_t, 256>& Shown) {
    std::array<bool, 256> word{};
    for (std::size_t b = 0; b < 256; ++b) {
        word[b] = IsWordCharacter(Shown[b]);
    }
    return word;
}

TByteNeedle::TByteNeedle(std::u16string_view Needle, bool MatchCase,
                         const std::array<char16_t, 256>& Shown) {
    const auto fold = [&](char16_t Unit) { return MatchCase ? Unit : FoldCase(Unit); };
    for (const char16_t unit : Needle) {
        std::array<bool, 256> accept{};
        for (std::size_t b = 0; b < 256; ++b) {
            // CR and LF both show as a line feed, so they are ruled out by byte value, even for a
            // needle unit that is a line feed.
            accept[b] = b != '\r' && b != '\n' && fold(Shown[b]) == fold(unit);
        }
        fAccept.push_back(accept);
    }
    // One more than any count can be, so the first unit is always taken; ties keep the earliest. A
    // unit no byte shows as counts 0 and becomes the anchor, which leaves fAnchorBytes empty and
    // makes Find give up at once.
    std::size_t fewest = 257;
    for (std::size_t j = 0; j < fAccept.size(); ++j) {
        const auto n =
            static_cast<std::size_t>(std::count(fAccept[j].begin(), fAccept[j].end(), true));
        if (n < fewest) {
            fewest = n;
            fAnchor = j;
        }
    }
    if (!fAccept.empty()) {
        for (std::size_t b = 0; b < 256; ++b) {
            if (fAccept[fAnchor][b]) {
                fAnchorBytes.push_back(static_cast<std::uint8_t>(b));
            }
        }
    }
}

std::optional<std::size_t> TByteNeedle::Find(std::span<const std::uint8_t> Bytes, std::size_t Low,
                                             std::size_t High, std::size_t Limit, bool Last) const {
    const std::size_t length = fAccept.size();
    Limit = std::min(Limit, Bytes.size());
    if (fAnchorBytes.empty() || Limit < Low + length) {
        return std::nullopt;
    }
    // The check above keeps this subtraction from wrapping. With Limit 10 and length 3 the last
    // start is 7, so startEnd is at most 8.
    const std::size_t startEnd = std::min(High, Limit - length + 1);
    if (startEnd <= Low) {
        return std::nullopt;
    }
    const std::uint8_t* const base = Bytes.data();
    const std::array<bool, 256>& anchorAccept = fAccept[fAnchor];
    // Candidates: where the anchor unit can stand.
    const std::size_t to = startEnd + fAnchor;
    std::optional<std::size_t> found;
    const auto verify = [&](std::size_t At) {
        const std::size_t start = At - fAnchor;
        for (std::size_t j = 0; j < length; ++j) {
            if (!fAccept[j][base[start + j]]) {
                return false;
            }
        }
        found = start;
        return true;
    };
    std::size_t i = Low + fAnchor;
#if defined(__SSE2__)
    if (fAnchorBytes.size() <= 2) {
        const __m128i first = _mm_set1_epi8(static_cast<char>(fAnchorBytes.front()));
        // With a single anchor byte, front and back are the same and both compares agree.
        const __m128i second = _mm_set1_epi8(static_cast<char>(fAnchorBytes.back()));
        for (; i + 16 <= to; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
            auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(v, first), _mm_cmpeq_epi8(v, second))));
            // Lowest bit first, so candidates come in ascending order; with Last set the scan runs
            // on and verify overwrites found.
            while (bits != 0) {
                const auto bit = static_cast<std::size_t>(std::countr_zero(bits));
                bits &= bits - 1;
                if (verify(i + bit) && !Last) {
                    return found;
                }
            }
        }
    }
#endif
    // Takes the last few candidates, or all of them when the anchor has more than two bytes.
    for (; i < to; ++i) {
        if (anchorAccept[base[i]] && verify(i) && !Last) {
            return found;
        }
    }
    return found;
}

} // namespace vortelle
