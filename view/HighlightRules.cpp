/*
 * Turns the text of highlight rules into coloured column ranges for drawing. ReadHighlightRule
 * parses one rule into a colour, flags and a pattern, or into the reason for refusing it. The
 * THighlightRules constructor has a matcher made for each parsed rule and keeps the usable ones in
 * input order, which decides who wins where rules overlap. Runs then applies those matchers to a
 * line and yields sorted, disjoint runs. TextStretches takes such runs, relies on that order, and
 * cuts them at the selection's edges.
 */
#include "view/HighlightRules.h"

#include "sysutil/Settings.h"
#include "view/ViewTexts.h"

#include <algorithm>
#include <array>
#include <exception>

namespace vortelle {

namespace {

// Name has to be in lower case, because SameWord folds only the word it is looking up.
struct TNamed {
    std::string_view Name;
    TRgb Colour;
};

// Each at least 5:1 on white, so that text in it stays readable.
constexpr std::array<TNamed, 12> kColours{{
    {"red", {0xC6, 0x28, 0x28}},     // 5.6:1
    {"orange", {0xB8, 0x47, 0x00}},  // 5.3:1
    {"amber", {0x8A, 0x5A, 0x00}},   // 5.9:1, the warnings' amber
    {"yellow", {0x7A, 0x65, 0x00}},  // 5.7:1, a dark yellow: a bright one is unreadable on white
    {"green", {0x2E, 0x7D, 0x32}},   // 5.1:1
    {"teal", {0x00, 0x79, 0x6B}},    // 5.3:1
    {"blue", {0x15, 0x65, 0xC0}},    // 5.8:1
    {"purple", {0x6A, 0x1B, 0x9A}},  // 9.4:1
    {"magenta", {0xAD, 0x14, 0x57}}, // 7.0:1
    {"brown", {0x79, 0x55, 0x48}},   // 6.6:1
    {"grey", {0x66, 0x66, 0x66}},    // 5.7:1
    {"black", {0x00, 0x00, 0x00}},
}};

char LowerAscii(char C) noexcept {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// Lower must already be in lower case: only Word's letters are folded, and only the ASCII ones.
bool SameWord(std::string_view Word, std::string_view Lower) noexcept {
    return Word.size() == Lower.size() &&
           std::equal(Word.begin(), Word.end(), Lower.begin(),
                      [](char A, char B) { return LowerAscii(A) == B; });
}

// Gives -1 for anything but a hex digit, which NamedColour tests before it combines two digits.
int HexDigit(char C) noexcept {
    C = LowerAscii(C);
    if (C >= '0' && C <= '9') {
        return C - '0';
    }
    return C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
}

bool IsBlank(char C) noexcept {
    return C == ' ' || C == '\t';
}

std::string_view Trimmed(std::string_view Text) noexcept {
    while (!Text.empty() && IsBlank(Text.front())) {
        Text.remove_prefix(1);
    }
    while (!Text.empty() && IsBlank(Text.back())) {
        Text.remove_suffix(1);
    }
    return Text;
}

// The kinds of a rule's words after its colour, each given at most once.
enum class EWordKind { Colour, Reach, Match, Case };

struct TRuleWord {
    std::string_view Word;
    EWordKind Kind;
};

// "match" and "text" set no flag in the parsed rule, as they name the defaults. They are listed so
// that they are accepted, and so that they clash with "line" or with "regex" and "word".
constexpr std::array<TRuleWord, 6> kWords{{
    {"line", EWordKind::Reach},
    {"match", EWordKind::Reach},
    {"text", EWordKind::Match},
    {"regex", EWordKind::Match},
    {"word", EWordKind::Match},
    {"case", EWordKind::Case},
}};

} // namespace

std::optional<TRgb> NamedColour(std::string_view Word) noexcept {
    for (const TNamed& named : kColours) {
        if (SameWord(Word, named.Name)) {
            return named.Colour;
        }
    }
    // The length test comes first, so the indexes 1 to 6 read below are in range.
    if (Word.size() != 7 || Word[0] != '#') {
        return std::nullopt;
    }
    std::array<std::uint8_t, 3> channels{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = HexDigit(Word[1 + 2 * i]);
        const int low = HexDigit(Word[2 + 2 * i]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // Two digits make one channel: in "#1565C0" the first pair gives 1 * 16 + 5 = 21.
        channels[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return TRgb{channels[0], channels[1], channels[2]};
}

std::variant<THighlightRule, std::u16string> ReadHighlightRule(std::string_view Rule) {
    // Only the first colon splits the rule, so a pattern may hold more of them: "red: a:b" looks
    // for "a:b".
    const std::size_t colon = Rule.find(':');
    if (colon == std::string_view::npos) {
        return NoRuleColonText();
    }
    std::string_view words = Rule.substr(0, colon);
    const std::string_view pattern = Trimmed(Rule.substr(colon + 1));
    THighlightRule rule;
    // The word of each kind given so far.
    std::array<std::string_view, 4> given{};
    // Trimming on each turn leaves a non-blank character in front, so every word taken has at
    // least one character and the loop ends.
    while (!(words = Trimmed(words)).empty()) {
        std::size_t end = 0;
        while (end < words.size() && !IsBlank(words[end])) {
            ++end;
        }
        const std::string_view word = words.substr(0, end);
        words.remove_prefix(end);
        std::optional<EWordKind> kind;
        if (given[static_cast<std::size_t>(EWordKind::Colour)].empty()) {
            // The first word is the colour.
            const std::optional<TRgb> colour = NamedColour(word);
            if (!colour) {
                return UnknownColourText(Utf16FromUtf8(word));
            }
            rule.Colour = *colour;
            // A further colour is recognised here so that "red blue: x" is refused as two
            // conflicting words, not as an unknown one.
            kind = EWordKind::Colour;
        } else if (NamedColour(word)) {
            kind = EWordKind::Colour;
        } else {
            for (const TRuleWord& known : kWords) {
                if (SameWord(word, known.Word)) {
                    kind = known.Kind;
                }
            }
        }
        if (!kind) {
            return UnknownRuleWordText(Utf16FromUtf8(word));
        }
        // The kind's value is the index into given, so a new EWordKind needs a larger array. An
        // empty entry means that kind has not been given yet.
        std::string_view& before = given[static_cast<std::size_t>(*kind)];
        // The same word repeated in the same spelling passes; "text" after "regex" is refused, and
        // both words go into the message.
        if (!before.empty() && before != word) {
            return ConflictingRuleWordsText(Utf16FromUtf8(before), Utf16FromUtf8(word));
        }
        before = word;
        rule.WholeLine = rule.WholeLine || SameWord(word, "line");
        rule.What.Regex = rule.What.Regex || SameWord(word, "regex");
        rule.What.WholeWord = rule.What.WholeWord || SameWord(word, "word");
        rule.What.MatchCase = rule.What.MatchCase || SameWord(word, "case");
    }
    // Reached with no colour when nothing but blanks stands before the colon, since any first word
    // that is not a colour has already returned.
    if (given[static_cast<std::size_t>(EWordKind::Colour)].empty()) {
        return NoRuleColourText();
    }
    if (pattern.empty()) {
        return NoRulePatternText();
    }
    rule.What.Needle = Utf16FromUtf8(pattern);
    return rule;
}

THighlightRules::THighlightRules(std::span<const THighlightRuleLine> Lines,
                                 const TMatcherFactory& MakeMatcher,
                                 std::vector<TRefusedRule>& Refused) {
    for (const THighlightRuleLine& line : Lines) {
        std::variant<THighlightRule, std::u16string> read = ReadHighlightRule(line.Rule);
        if (auto* rule = std::get_if<THighlightRule>(&read)) {
            try {
                fRules.push_back({rule->Colour, rule->WholeLine, MakeMatcher(rule->What)});
                continue;
            } catch (const std::exception&) {
                // A pattern the matcher refuses (an RE2 syntax error, no
                // regular expressions in this build): its own message says
                // why.
                read = ErrorMessage(std::current_exception());
            }
        }
        // By now read holds the text alternative: either the parser returned it or the handler
        // stored it, while a rule that was kept has gone on to the next line. That is what makes
        // std::get<1> valid.
        Refused.push_back(
            {line.Name, line.Rule, RuleNotUsedNotice(Utf16FromUtf8(line.Name), std::get<1>(read))});
    }
}

std::vector<TColourRun> THighlightRules::Runs(std::u16string_view Line, std::size_t From,
                                              std::size_t To) const {
    std::vector<TColourRun> runs;
    // The cut and the test after it guarantee From < To, so the unsigned To - From that sizes
    // owner below can't wrap.
    To = std::min(To, Line.size());
    if (fRules.empty() || From >= To) {
        return runs;
    }
    // What each rule colours, the rules in order; a line rule that matches
    // covers everything the rules before it coloured.
    struct TStretch {
        std::size_t First;
        std::size_t Last;
        std::uint32_t Rule;
    };
    std::vector<TStretch> stretches;
    const TMatchWindow whole{0, Line.size(), Line.size()};
    for (std::uint32_t i = 0; i < fRules.size(); ++i) {
        const TCompiled& rule = fRules[i];
        if (rule.WholeLine) {
            if (rule.Matcher->FindFirst(Line, whole)) {
                stretches.clear();
                stretches.push_back({From, To, i});
            }
            continue;
        }
        // The search starts at column 0, not at From, so a match that begins earlier and reaches
        // into the range is found too. With From 10, a match over [7, 13) gives the stretch [10,
        // 13).
        rule.Matcher->ForEachMatch(Line, {0, To, Line.size()}, [&](const TTextSpan& Match) {
            if (Match.Last > From) {
                stretches.push_back({std::max(Match.First, From), std::min(Match.Last, To), i});
            }
            // A matcher's matches are never empty; were one, the walk still
            // moves on.
            return std::max(Match.Last, Match.First + 1);
        });
    }
    if (stretches.empty()) {
        return runs;
    }
    // Each column's rule, the later stretch over the earlier one; then runs
    // of one colour.
    constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
    std::vector<std::uint32_t> owner(To - From, kNone);
    // Stretches were added in rule order, so plain overwriting lets the later rule win. Red over
    // [2, 8) and then blue over [5, 10) leave red [2, 5) and blue [5, 10).
    for (const TStretch& stretch : stretches) {
        std::fill(owner.begin() + static_cast<std::ptrdiff_t>(stretch.First - From),
                  owner.begin() + static_cast<std::ptrdiff_t>(stretch.Last - From), stretch.Rule);
    }
    for (std::size_t at = 0; at < owner.size();) {
        if (owner[at] == kNone) {
            ++at;
            continue;
        }
        const TRgb colour = fRules[owner[at]].Colour;
        std::size_t end = at + 1;
        // Colours are compared, not rule numbers, so touching stretches of two rules with the same
        // colour become one run.
        while (end < owner.size() && owner[end] != kNone && fRules[owner[end]].Colour == colour) {
            ++end;
        }
        runs.push_back({static_cast<std::ptrdiff_t>(From + at),
                        static_cast<std::ptrdiff_t>(From + end), colour});
        at = end;
    }
    return runs;
}

std::vector<TTextStretch> TextStretches(std::span<const TColourRun> Runs,
                                        std::ptrdiff_t SelectedFrom, std::ptrdiff_t SelectedTo,
                                        TRgb SelectionBackground, TRgb SelectedPlain) {
    std::vector<TTextStretch> stretches;
    // Drops empty and reversed ranges, so the calls below can pass clipped bounds without checking
    // them. It also joins a piece to the one before when they touch and look alike, as when an
    // unreadable run colour falls back to SelectedPlain beside plain selected text.
    const auto add = [&](std::ptrdiff_t First, std::ptrdiff_t Last, TRgb Colour, bool Selected) {
        if (Last <= First) {
            return;
        }
        if (!stretches.empty() && stretches.back().Last == First &&
            stretches.back().Colour == Colour && stretches.back().Selected == Selected) {
            stretches.back().Last = Last;
            return;
        }
        stretches.push_back({First, Last, Colour, Selected});
    };
    const auto onSelection = [&](TRgb Colour) {
        return ContrastRatio(Colour, SelectionBackground) >= kMinContrast ? Colour : SelectedPlain;
    };
    const bool selection = SelectedTo > SelectedFrom;
    // The selection before, between and after the runs, and each run cut
    // where the selection starts and ends.
    std::ptrdiff_t at = selection ? SelectedFrom : 0;
    // Runs must be ascending and disjoint, since at only moves forward. For a run [2, 10) and a
    // selection [4, 6) the four calls give nothing, [2, 4) in colour, [4, 6) selected and [6, 10)
    // in colour.
    for (const TColourRun& run : Runs) {
        if (selection) {
            add(std::max(at, SelectedFrom), std::min(run.First, SelectedTo), SelectedPlain, true);
        }
        add(run.First, std::min(run.Last, selection ? SelectedFrom : run.Last), run.Colour, false);
        if (selection) {
            add(std::max(run.First, SelectedFrom), std::min(run.Last, SelectedTo),
                onSelection(run.Colour), true);
            add(std::max(run.First, SelectedTo), run.Last, run.Colour, false);
        }
        at = run.Last;
    }
    if (selection) {
        // Covers the selection past the last run, or all of it when there are no runs.
        add(std::max(at, SelectedFrom), SelectedTo, SelectedPlain, true);
    }
    return stretches;
}

} // namespace vortelle
