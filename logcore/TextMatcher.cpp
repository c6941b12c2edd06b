/*
 * Searches lines of shown text, or the raw bytes of a single-byte code page, for a literal needle,
 * and decides what counts as a word boundary. Both needle matchers work alike: a lower-level
 * search proposes a place, Fits accepts or refuses it, and a refused place moves the search on by
 * one position. Counts and walks are built on FindFirst by moving the window's start past the
 * match just found. The finds are const and write to no member, so a matcher can be shared once it
 * is built.
 */
#include "logcore/TextMatcher.h"

#include "logcore/ByteNeedle.h"
#include "logcore/LogText.h"
#include "logcore/TextFind.h"

#include <algorithm>
#include <array>

namespace vortelle {

bool IsWordCharacter(char32_t Point) noexcept {
    if (Point < 0x80) {
        return (Point >= u'0' && Point <= u'9') || (Point >= u'A' && Point <= u'Z') ||
               (Point >= u'a' && Point <= u'z') || Point == u'_';
    }
    // Latin-1's spaces, signs and marks, but its letters and ª º µ.
    if (Point <= 0xBF) {
        return Point == 0xAA || Point == 0xB5 || Point == 0xBA;
    }
    // The multiplication and division signs stand among the letters of 0xC0 to 0xFF.
    if (Point == 0xD7 || Point == 0xF7) {
        return false;
    }
    // General punctuation up to the symbol blocks' end (arrows, mathematical
    // operators, technical symbols, control pictures, box drawing, shapes,
    // dingbats), CJK symbols and punctuation, the surrogates alone, the
    // fullwidth ASCII signs, and the emoji and pictographs.
    const bool punctuation =
        (Point >= 0x2000 && Point <= 0x2BFF) || (Point >= 0x3000 && Point <= 0x303F) ||
        (Point >= 0xD800 && Point <= 0xDFFF) || (Point >= 0xFF00 && Point <= 0xFF0F) ||
        (Point >= 0xFF1A && Point <= 0xFF20) || Point == 0xFEFF ||
        (Point >= 0x1F000 && Point <= 0x1FAFF);
    // Whatever the ranges leave out counts as a letter, so U+3042 is a word character. The gap
    // from 0xFF10 to 0xFF19 keeps the fullwidth digits as word characters too.
    return !punctuation;
}

namespace {

// The character that ends just before At, and the one that starts at At.
char32_t PointBefore(std::u16string_view Text, std::size_t At) noexcept {
    // The text's start reads as a line break, which is no word character, so a whole word may
    // begin there.
    if (At == 0) {
        return u'\n';
    }
    const char16_t unit = Text[At - 1];
    if (IsLowSurrogate(unit) && At >= 2 && IsHighSurrogate(Text[At - 2])) {
        return SurrogatePoint(Text[At - 2], unit);
    }
    return unit;
}

char32_t PointAt(std::u16string_view Text, std::size_t At) noexcept {
    if (At >= Text.size()) {
        return u'\n';
    }
    const char16_t unit = Text[At];
    if (IsHighSurrogate(unit) && At + 1 < Text.size() && IsLowSurrogate(Text[At + 1])) {
        return SurrogatePoint(unit, Text[At + 1]);
    }
    return unit;
}

// A needle on the bytes of a single-byte code page, as TNeedleMatcher finds
// it in the shown text.
class TNeedleByteMatcher final : public TByteMatcher {
public:
    TNeedleByteMatcher(std::u16string_view Needle, bool MatchCase, bool WholeWord,
                       const std::array<char16_t, 256>& Shown)
        : fNeedle(Needle, MatchCase, Shown), fWholeWord(WholeWord), fWord(WordBytes(Shown)) {}

    std::optional<TTextSpan> FindFirst(std::span<const std::uint8_t> Bytes,
                                       const TMatchWindow& Window) const override {
        const std::size_t to = std::min(Window.To, Bytes.size());
        for (std::size_t from = Window.From;;) {
            const std::optional<std::size_t> at =
                fNeedle.Find(Bytes, from, Window.StartBefore, to, false);
            if (!at || Fits(Bytes, *at)) {
                return Span(at);
            }
            // Going on by one, not by the needle's length, keeps overlapping places in play: as a
            // whole word, "a a" in "xa a a" is refused at 1, after the "x", and accepted at 3.
            from = *at + 1;
        }
    }

    std::optional<TTextSpan> FindLast(std::span<const std::uint8_t> Bytes,
                                      const TMatchWindow& Window) const override {
        const std::size_t to = std::min(Window.To, Bytes.size());
        for (std::size_t before = Window.StartBefore;;) {
            const std::optional<std::size_t> at =
                fNeedle.Find(Bytes, Window.From, before, to, true);
            if (!at || Fits(Bytes, *at)) {
                return Span(at);
            }
            // The bound is exclusive, so this drops the refused start and leaves the ones before
            // it.
            before = *at;
        }
    }

private:
    std::optional<TTextSpan> Span(std::optional<std::size_t> At) const noexcept {
        return At ? std::optional<TTextSpan>(TTextSpan{*At, *At + fNeedle.Size()}) : std::nullopt;
    }
    // Looks at the bytes of the whole buffer, not just the window, so a word that runs over the
    // window's edge is still seen as one. The buffer's own ends count as boundaries.
    bool Fits(std::span<const std::uint8_t> Bytes, std::size_t At) const noexcept {
        const std::size_t last = At + fNeedle.Size();
        return !fWholeWord || ((At == 0 || !fWord[Bytes[At - 1]]) &&
                               (last >= Bytes.size() || !fWord[Bytes[last]]));
    }

    TByteNeedle fNeedle;
    bool fWholeWord;
    std::array<bool, 256> fWord;
};

class TNeedleMatcher final : public TTextMatcher {
public:
    TNeedleMatcher(std::u16string Needle, bool MatchCase, bool WholeWord)
        : fNeedle(std::move(Needle)), fMatchCase(MatchCase), fWholeWord(WholeWord) {}

    std::optional<TTextSpan> FindFirst(std::u16string_view Text,
                                       const TMatchWindow& Window) const override {
        const std::size_t length = fNeedle.size();
        const std::size_t to = std::min(Window.To, Text.size());
        if (length == 0 || to < length) {
            return std::nullopt;
        }
        // An exclusive bound on starts: with To at 10 and a needle of 3 units the last start is 7,
        // so the bound is 8 unless StartBefore is lower. FindText sees the whole text, so the loop
        // has to stop at the bound itself.
        const std::size_t lastStart = std::min(Window.StartBefore, to - length + 1);
        for (std::size_t at = FindText(Text, fNeedle, Window.From, fMatchCase);
             at != std::u16string_view::npos && at < lastStart;
             at = FindText(Text, fNeedle, at + 1, fMatchCase)) {
            if (Fits(Text, at)) {
                return TTextSpan{at, at + length};
            }
        }
        return std::nullopt;
    }

    std::optional<TTextSpan> FindLast(std::u16string_view Text,
                                      const TMatchWindow& Window) const override {
        const std::size_t length = fNeedle.size();
        const std::size_t to = std::min(Window.To, Text.size());
        if (length == 0 || to < length || Window.StartBefore == 0) {
            return std::nullopt;
        }
        // Inclusive here, unlike in FindFirst, since FindLastText takes the last index it may
        // return; the test for StartBefore == 0 above keeps the subtraction from wrapping.
        const std::size_t lastStart = std::min(Window.StartBefore - 1, to - length);
        if (lastStart < Window.From) {
            return std::nullopt;
        }
        // A refused match at 0 ends the loop, as at - 1 would wrap to the largest index.
        for (std::size_t at = FindLastText(Text, fNeedle, lastStart, fMatchCase);
             at != std::u16string_view::npos && at >= Window.From;
             at = at == 0 ? std::u16string_view::npos
                          : FindLastText(Text, fNeedle, at - 1, fMatchCase)) {
            if (Fits(Text, at)) {
                return TTextSpan{at, at + length};
            }
        }
        return std::nullopt;
    }

    std::size_t FixedLength() const noexcept override { return fNeedle.size(); }

    std::shared_ptr<const TByteMatcher> ForSingleByte(const TCodePage& CodePage) const override {
        if (fNeedle.empty()) {
            return nullptr;
        }
        return std::make_shared<TNeedleByteMatcher>(fNeedle, fMatchCase, fWholeWord,
                                                    ShownBytes(CodePage));
    }

private:
    // A needle may itself hold a line break; the places it is found at are refused here, which
    // keeps a match within one line.
    bool Fits(std::u16string_view Text, std::size_t At) const noexcept {
        const std::u16string_view found = Text.substr(At, fNeedle.size());
        return found.find(u'\n') == std::u16string_view::npos &&
               (!fWholeWord || IsWholeWord(Text, At, At + fNeedle.size()));
    }

    std::u16string fNeedle;
    bool fMatchCase;
    bool fWholeWord;
};

} // namespace

// Matches do not overlap: "aa" is counted twice in "aaaa".
std::size_t TTextMatcher::Count(std::u16string_view Text, const TMatchWindow& Window) const {
    std::size_t count = 0;
    ForEachMatch(Text, Window, [&count](const TTextSpan& Match) {
        ++count;
        return Match.Last;
    });
    return count;
}

// StartBefore and To stay as given while From moves. A match is not empty, so the walk gets ahead
// even if Step returns an index before the match's Last.
void TTextMatcher::ForEachMatch(std::u16string_view Text, const TMatchWindow& Window,
                                const TMatchStep& Step) const {
    TMatchWindow rest = Window;
    while (const std::optional<TTextSpan> match = FindFirst(Text, rest)) {
        const std::size_t next = Step(*match);
        // Tested before the max below, which would take kStopWalk for an ordinary index.
        if (next == kStopWalk) {
            return;
        }
        rest.From = std::max(next, match->Last);
    }
}

std::shared_ptr<const TByteMatcher> TTextMatcher::ForSingleByte(const TCodePage&) const {
    return nullptr;
}

void TByteMatcher::ForEachMatch(std::span<const std::uint8_t> Bytes, const TMatchWindow& Window,
                                const TMatchStep& Step) const {
    TMatchWindow rest = Window;
    while (const std::optional<TTextSpan> match = FindFirst(Bytes, rest)) {
        const std::size_t next = Step(*match);
        if (next == kStopWalk) {
            return;
        }
        rest.From = std::max(next, match->Last);
    }
}

// Judges the neighbours, not the span itself: "+" is a whole word in "a + b" but not in "a+b".
bool IsWholeWord(std::u16string_view Text, std::size_t First, std::size_t Last) noexcept {
    return !IsWordBefore(Text, First) && !IsWordAt(Text, Last);
}

bool IsWordBefore(std::u16string_view Text, std::size_t At) noexcept {
    return IsWordCharacter(PointBefore(Text, At));
}

bool IsWordAt(std::u16string_view Text, std::size_t At) noexcept {
    return IsWordCharacter(PointAt(Text, At));
}

std::unique_ptr<TTextMatcher> MakeNeedleMatcher(std::u16string Needle, bool MatchCase,
                                                bool WholeWord) {
    return std::make_unique<TNeedleMatcher>(std::move(Needle), MatchCase, WholeWord);
}

} // namespace vortelle
