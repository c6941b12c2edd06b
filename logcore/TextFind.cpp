/*
 * Searches UTF-16 text forwards or backwards for a needle and returns a unit index or npos. Both
 * searches turn away a needle that cannot fit and leave case-sensitive work to the standard find
 * and rfind. Otherwise TFolded folds the needle once, and the loops try it at one start after
 * another, folding the text as they go.
 */
#include "logcore/TextFind.h"

#include "logcore/CaseFolding.h"
#include "logcore/LogText.h"

#include <algorithm>
#include <vector>

namespace vortelle {

namespace {

// What unit At of Haystack compares as: its fold alone, or for a low surrogate
// after a high one, the fold of their character.
char32_t FoldAt(std::u16string_view Haystack, std::size_t At) noexcept {
    const char16_t unit = Haystack[At];
    if (IsLowSurrogate(unit) && At > 0 && IsHighSurrogate(Haystack[At - 1])) {
        const char32_t point = SurrogatePoint(Haystack[At - 1], unit);
        return FoldCase(point);
    }
    return FoldCase(unit);
}

// The needle's folds, compared with the text's at a place.
class TFolded {
public:
    TFolded(std::u16string_view Haystack, std::u16string_view Needle) : fText(Haystack) {
        fNeedle.reserve(Needle.size());
        if (Needle.size() == 1) {
            fNeedle.push_back(FoldCase(Needle[0]));
            return;
        }
        for (std::size_t i = 0; i < Needle.size(); ++i) {
            fNeedle.push_back(FoldAt(Needle, i));
        }
    }

    // The caller keeps At + fNeedle.size() within the text, as nothing checks it here. A one-unit
    // needle bypasses FoldAt, so a lone low surrogate can match the second half of a pair.
    bool MatchesAt(std::size_t At) const noexcept {
        if (fNeedle.size() == 1) {
            return FoldCase(fText[At]) == fNeedle[0];
        }
        for (std::size_t i = 0; i < fNeedle.size(); ++i) {
            if (FoldAt(fText, At + i) != fNeedle[i]) {
                return false;
            }
        }
        return true;
    }

private:
    std::u16string_view fText;
    std::vector<char32_t> fNeedle;
};

} // namespace

std::size_t FindText(std::u16string_view Haystack, std::u16string_view Needle, std::size_t From,
                     bool MatchCase) {
    // The size test must come before the subtraction, which would wrap round for a needle longer
    // than the text.
    if (Needle.empty() || Needle.size() > Haystack.size() ||
        From > Haystack.size() - Needle.size()) {
        return std::u16string_view::npos;
    }
    if (MatchCase) {
        return Haystack.find(Needle, From);
    }
    const TFolded folded(Haystack, Needle);
    for (std::size_t at = From; at + Needle.size() <= Haystack.size(); ++at) {
        if (folded.MatchesAt(at)) {
            return at;
        }
    }
    return std::u16string_view::npos;
}

std::size_t FindLastText(std::u16string_view Haystack, std::u16string_view Needle, std::size_t From,
                         bool MatchCase) {
    if (Needle.empty() || Needle.size() > Haystack.size()) {
        return std::u16string_view::npos;
    }
    // With 10 units of text and a needle of 3, any From above 7 becomes 7.
    From = std::min(From, Haystack.size() - Needle.size());
    if (MatchCase) {
        return Haystack.rfind(Needle, From);
    }
    const TFolded folded(Haystack, Needle);
    // The test reads at before lowering it, so index 0 is still tried before the unsigned count
    // ends.
    for (std::size_t at = From + 1; at-- > 0;) {
        if (folded.MatchesAt(at)) {
            return at;
        }
    }
    return std::u16string_view::npos;
}

} // namespace vortelle
