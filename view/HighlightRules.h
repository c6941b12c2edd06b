#pragma once

// The user's highlight rules: lines of the settings' [Highlight] section,
// each a colour, what it colours and a pattern, read once for a log and
// applied over the level colours in the order of the file (a later rule's
// colour over an earlier one's where both match). A rule reads
//
//   Rule.<Name>=<colour> [line|match] [text|regex|word] [case]: <pattern>
//
// <colour> is a name of NamedColour's table or #RRGGBB; "match" (the
// default) colours the characters of each match, "line" the whole line that
// holds one; "text" (the default) finds the pattern as it is written,
// "regex" as an RE2 regular expression, "word" as text where it is a whole
// word; the pattern is case-blind unless "case" is given, as the find
// dialog's default is. The words before the ":" come in any order, each kind
// at most once and in any letter case; the pattern is everything after the
// first ":", without the blanks around it.

#include "logcore/TextMatcher.h"
#include "view/LevelColours.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vortelle {

struct THighlightRuleLine; // sysutil/Settings.h

// Columns [First, Last) of a text drawn in Colour.
struct TColourRun {
    std::ptrdiff_t First = 0;
    std::ptrdiff_t Last = 0;
    TRgb Colour;
    friend bool operator==(const TColourRun&, const TColourRun&) = default;
};

// The colour of a rule's Word: a name of the table (red, orange, amber,
// yellow, green, teal, blue, purple, magenta, brown, grey, black; each
// readable on white, at least kMinContrast) in any letter case, or
// "#RRGGBB"; none for anything else.
std::optional<TRgb> NamedColour(std::string_view Word) noexcept;

// What a rule asks for.
struct THighlightRule {
    TRgb Colour;
    bool WholeLine = false;
    // The pattern and how it is matched, as the find dialog asks.
    TFindWhat What;
};

// Reads the rule Rule (the text after "Rule.<Name>="): what it asks for, or
// why it cannot be used (the notice's reason: "unknown colour \"pinkish\"").
std::variant<THighlightRule, std::u16string> ReadHighlightRule(std::string_view Rule);

// A rule that is not used, and the notice that says why.
struct TRefusedRule {
    std::string Name;
    std::string Rule;
    std::u16string Notice;
};

// The highlight rules compiled: the colour runs they give a line of text,
// drawn over its level colour.
class THighlightRules {
public:
    // The matcher of a rule's pattern; throws Exception naming a pattern it
    // refuses.
    using TMatcherFactory = std::function<std::shared_ptr<const TTextMatcher>(const TFindWhat&)>;

    // No rules.
    THighlightRules() = default;

    // The rules of Lines, in their order, each matched by a matcher of
    // MakeMatcher. A line that cannot be used is left out and added to
    // Refused with its notice.
    THighlightRules(std::span<const THighlightRuleLine> Lines, const TMatcherFactory& MakeMatcher,
                    std::vector<TRefusedRule>& Refused);

    bool Empty() const noexcept { return fRules.empty(); }
    std::size_t Size() const noexcept { return fRules.size(); }

    // The runs of the columns [From, To) of Line, one line without its break
    // (or a piece of one, with the text on either side as context): a line
    // rule's colour over all of [From, To) when Line holds a match, a match
    // rule's over the part of each match in [From, To), the rules' colours
    // in their order, a later one over an earlier. To is cut to Line's end.
    // The runs are in order, none empty or overlapping, and two that touch
    // differ in colour.
    std::vector<TColourRun> Runs(std::u16string_view Line, std::size_t From, std::size_t To) const;
    // The runs of a whole line (Line without its break): what a memo colours
    // its line with.
    std::vector<TColourRun> LineRuns(std::u16string_view Line) const {
        return Runs(Line, 0, Line.size());
    }

private:
    struct TCompiled {
        TRgb Colour;
        bool WholeLine = false;
        std::shared_ptr<const TTextMatcher> Matcher;
    };
    std::vector<TCompiled> fRules;
};

// A stretch of a row's text drawn otherwise than the row's plain text: in a
// rule's colour, or selected.
struct TTextStretch {
    std::ptrdiff_t First = 0;
    std::ptrdiff_t Last = 0;
    TRgb Colour;
    bool Selected = false;
    friend bool operator==(const TTextStretch&, const TTextStretch&) = default;
};

// The stretches a front-end draws a row with: Runs outside the selection
// [SelectedFrom, SelectedTo) in their colours, and the selection in pieces,
// each in the colour its text takes on SelectionBackground: a run's colour
// where it is readable there (kMinContrast), else SelectedPlain (the row's
// level colour on the selection). In order, none overlapping; the columns
// of none are drawn in the row's level colour.
std::vector<TTextStretch> TextStretches(std::span<const TColourRun> Runs,
                                        std::ptrdiff_t SelectedFrom, std::ptrdiff_t SelectedTo,
                                        TRgb SelectionBackground, TRgb SelectedPlain);

} // namespace vortelle
