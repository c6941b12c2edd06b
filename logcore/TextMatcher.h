#pragma once

// What a find looks for and the matcher that finds it in lines of shown text.
// The memo's find, the large view's background search and (later) the line
// filter all match through a TTextMatcher: a literal needle here (as the memo
// has always found text, logcore/TextFind), a regular expression in
// logcore/RegexMatcher (not in the Windows build).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vortelle {

// What the find dialog asks for.
struct TFindWhat {
    std::u16string Needle;
    bool MatchCase = false;
    bool WholeWord = false;
    bool Regex = false;
};

// A match: units [First, Last) of the text searched.
struct TTextSpan {
    std::size_t First = 0;
    std::size_t Last = 0;
    friend bool operator==(const TTextSpan&, const TTextSpan&) = default;
};

// Where in a text a match may lie: it starts in [From, StartBefore) and ends
// at or before To. The rest of the text is context only: it decides anchors
// and word boundaries, as what stands before and after.
struct TMatchWindow {
    std::size_t From = 0;
    std::size_t StartBefore = 0;
    std::size_t To = 0;
};

// True for a letter, a digit or "_": what a whole word may not touch. A
// character beyond ASCII counts as a letter unless it is a space, a
// punctuation mark or a symbol of the common blocks (Latin-1's, the general
// punctuation, arrows and the like, box drawing, CJK punctuation, the
// control pictures such as the NUL sign).
bool IsWordCharacter(char32_t Point) noexcept;

// True when [First, Last) of Text is neither preceded nor followed by a word
// character (a surrogate pair counts as its character).
bool IsWholeWord(std::u16string_view Text, std::size_t First, std::size_t Last) noexcept;

// Finds matches in UTF-16 text made of lines joined by "\n": a match never
// holds a line break and is never empty. Safe to use from several threads.
class TTextMatcher {
public:
    virtual ~TTextMatcher() = default;

    // The first match in Window of Text, or none.
    virtual std::optional<TTextSpan> FindFirst(std::u16string_view Text,
                                               const TMatchWindow& Window) const = 0;
    // The last match in Window of Text, or none. For a needle that is the
    // one that starts last; for a regular expression the last of the matches
    // found one after the other from the window's start.
    virtual std::optional<TTextSpan> FindLast(std::u16string_view Text,
                                              const TMatchWindow& Window) const = 0;
    // The length of every match when that is fixed (a needle), else 0.
    virtual std::size_t FixedLength() const noexcept = 0;
    // The count of matches in Window of Text found one after the other, each
    // search going on where the match before ended (as F3 walks them).
    virtual std::size_t Count(std::u16string_view Text, const TMatchWindow& Window) const;

    // True when Line (one line, or lines joined by "\n") holds a match.
    bool Matches(std::u16string_view Line) const {
        return FindFirst(Line, {0, Line.size(), Line.size()}).has_value();
    }
};

// The matcher of a literal needle (not empty), found as FindText finds it;
// with WholeWord, only where it is a whole word.
std::unique_ptr<TTextMatcher> MakeNeedleMatcher(std::u16string Needle, bool MatchCase,
                                                bool WholeWord);

} // namespace vortelle
