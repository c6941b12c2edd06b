#pragma once

// What a find looks for and the matcher that finds it in lines of shown text.
// The memo's find, the large view's background search and (later) the line
// filter all match through a TTextMatcher: a literal needle here (as the memo
// has always found text, logcore/TextFind), a regular expression in
// logcore/RegexMatcher.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vortelle {

class TCodePage;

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

// True when a word character of Text ends at At (before: At > 0), or starts
// at At (at: At < Text.size()); a surrogate pair counts as its character.
bool IsWordBefore(std::u16string_view Text, std::size_t At) noexcept;
bool IsWordAt(std::u16string_view Text, std::size_t At) noexcept;

// Called with each match of a walk; returns the index the walk goes on from:
// the match's Last to walk every match, a later line's start to skip the rest
// of the match's line, or kStopWalk to end the walk.
using TMatchStep = std::function<std::size_t(const TTextSpan& Match)>;
inline constexpr std::size_t kStopWalk = static_cast<std::size_t>(-1);

// Finds matches in the raw decrypted bytes of a log in a single-byte code
// page, where byte i is unit i of the shown text, but for the line breaks:
// CR, LF and CR LF each end a line (the text shows each as one "\n"), and a
// match holds none of them. A NUL byte is the NUL sign of the shown text.
// Matches are those the text matcher it came from finds in the shown text.
// Safe to use from several threads.
class TByteMatcher {
public:
    virtual ~TByteMatcher() = default;

    // As TTextMatcher's, over Bytes (offsets in bytes).
    virtual std::optional<TTextSpan> FindFirst(std::span<const std::uint8_t> Bytes,
                                               const TMatchWindow& Window) const = 0;
    virtual std::optional<TTextSpan> FindLast(std::span<const std::uint8_t> Bytes,
                                              const TMatchWindow& Window) const = 0;
    virtual void ForEachMatch(std::span<const std::uint8_t> Bytes, const TMatchWindow& Window,
                              const TMatchStep& Step) const;
};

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
    // Walks the matches in Window of Text from Window.From: Step is called
    // with each and says where the walk goes on (at or after the match's
    // Last). One walk reads the text once, where calls of FindFirst one after
    // the other may read it again for each.
    virtual void ForEachMatch(std::u16string_view Text, const TMatchWindow& Window,
                              const TMatchStep& Step) const;
    // The same matcher on the raw bytes of a log in the single-byte code
    // page CodePage, or null when it cannot match there as it does in the
    // shown text (the caller then matches the text).
    virtual std::shared_ptr<const TByteMatcher> ForSingleByte(const TCodePage& CodePage) const;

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
