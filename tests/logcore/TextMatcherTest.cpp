// The matchers of find: a table of texts and what each finds in them, walked
// forward as F3 walks (each search going on where the match before ended)
// and backward as Shift+F3 does, and counted. Regular expressions (RE2) are
// in the table where the build has them.

#include "logcore/TextMatcher.h"
#if defined(VORTELLE_HAS_REGEX)
#include "crypto/CryptBase.h"
#include "logcore/RegexMatcher.h"
#endif

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vortelle {
namespace {

using TSpans = std::vector<std::pair<std::size_t, std::size_t>>;

// Each search begins where the match before ended but still gets the whole Text, so the character
// before From counts for anchors and word boundaries. A needle that overlaps itself is found
// without overlap: "aa" in "aaa" gives {0, 2}, and from 2 on a single 'a' is left. The loop relies
// on FindFirst skipping empty matches; an empty one would leave From on its own position and be
// found again without end.
TSpans WalkForward(const TTextMatcher& Matcher, std::u16string_view Text) {
    TSpans spans;
    for (TMatchWindow window{0, Text.size(), Text.size()};;) {
        const auto match = Matcher.FindFirst(Text, window);
        if (!match) {
            return spans;
        }
        spans.emplace_back(match->First, match->Last);
        window.From = match->Last;
    }
}

// The mirror of WalkForward: after a match both upper bounds drop to its start, so the next one
// ends there or earlier. For "aa" in "aaa" it finds {1, 3}, and then a single 'a' is left before
// 1.
TSpans WalkBackward(const TTextMatcher& Matcher, std::u16string_view Text) {
    TSpans spans;
    for (TMatchWindow window{0, Text.size(), Text.size()};;) {
        const auto match = Matcher.FindLast(Text, window);
        if (!match) {
            return spans;
        }
        // Matches come from the last to the first, so each goes in front to give the order of
        // WalkForward's list.
        spans.insert(spans.begin(), {match->First, match->Last});
        window.To = match->First;
        window.StartBefore = match->First;
    }
}

// Spans are {first, one past the last} in UTF-16 units. As an empty Backward stands for Forward, a
// row cannot ask for matches forward and none backward.
struct TCase {
    const char* Name;
    bool Regex;
    const char16_t* Needle;
    bool MatchCase;
    bool WholeWord;
    const char16_t* Text;
    TSpans Forward;
    // Backward when it differs from Forward (overlapping needles), else empty.
    TSpans Backward;
};

// In "a pair is one character", U+1F600 takes units 0 and 1, the first x is at 2 and the second at
// 4, right before U+10400. The emoji is no letter, so {2, 3} counts; U+10400 is one, so the second
// x is touched. In "a shorter match where the longer one is touched", one-two runs into the 3, but
// one alone ends at '-' and counts, while two touches the 3 as well.
const TCase kCases[] = {
    {"needle, case blind", false, u"ab", false, false, u"xAB ab\nAb", {{1, 3}, {4, 6}, {7, 9}}, {}},
    {"needle, case matters", false, u"ab", true, false, u"xAB ab\nAb", {{4, 6}}, {}},
    {"needle overlapping itself", false, u"aa", true, false, u"aaa", {{0, 2}}, {{1, 3}}},
    {"needle never across a line break", false, u"a\nb", true, false, u"a\nb", {}, {}},
    {"whole word: letters, digits, _ and non-ASCII letters touch",
     false,
     u"cat",
     false,
     false,
     u"cat concat cat_ 7cat CAT. \u00e9cat (cat)",
     {{0, 3}, {7, 10}, {11, 14}, {17, 20}, {21, 24}, {27, 30}, {32, 35}},
     {}},
    {"whole word",
     false,
     u"cat",
     false,
     true,
     u"cat concat cat_ 7cat CAT. \u00e9cat (cat)\n\u2400cat\u00a0",
     {{0, 3}, {21, 24}, {32, 35}, {38, 41}},
     {}},
    {"whole word: a pair is one character",
     false,
     u"x",
     true,
     true,
     u"\U0001F600x x\U00010400",
     {{2, 3}},
     {}},
#if defined(VORTELLE_HAS_REGEX)
    {"regex, case blind, not across lines",
     true,
     u"a.c",
     false,
     false,
     u"abc\nA\nc aXc",
     {{0, 3}, {8, 11}},
     {}},
    {"regex, case matters", true, u"[a-c]+", true, false, u"xAbCcba", {{2, 3}, {4, 7}}, {}},
    {"regex: negated classes and \\s stop at a line break",
     true,
     u"a[^x]b|a\\sb",
     true,
     false,
     u"a\nb a b",
     {{4, 7}},
     {}},
    {"regex: ^ and $ at every line",
     true,
     u"^\\w+$",
     true,
     false,
     u"one\ntwo three\nfour",
     {{0, 3}, {14, 18}},
     {}},
    {"regex: non-ASCII, case blind, positions in UTF-16 units",
     true,
     u"\u00e9+\\d",
     false,
     false,
     u"\U0001F600\u00c9\u00e97 \u00e9x",
     {{2, 5}},
     {}},
    {"regex: a pair matched by . counts two units",
     true,
     u"x.y",
     true,
     false,
     u"\U0001F600x\U0001F600y",
     {{2, 6}},
     {}},
    {"regex: empty matches are skipped", true, u"x*", true, false, u"abxxcx", {{2, 4}, {5, 6}}, {}},
    {"regex, whole word",
     true,
     u"ca[tr]",
     false,
     true,
     u"cat scar car_ CAR",
     {{0, 3}, {14, 17}},
     {}},
    {"regex, whole word retried after a touching match",
     true,
     u"\\d+",
     true,
     true,
     u"a12 34",
     {{4, 6}},
     {}},
    {"regex, whole word: the leftmost match no word character touches, any alternative",
     true,
     u"foo|foobar",
     true,
     true,
     u"foobar xfoobar foo_ foobarx foo",
     {{0, 6}, {28, 31}},
     {}},
    {"regex, whole word: an alternative after the one RE2 prefers",
     true,
     u"foo|foobar",
     true,
     true,
     u"xfoobar foo",
     {{8, 11}},
     {}},
    {"regex, whole word: non-ASCII letters touch, signs do not",
     true,
     u"ab|ab\\pL",
     false,
     true,
     u"abé éab ab™ AB😀",
     {{0, 3}, {8, 10}, {12, 14}},
     {}},
    {"regex, whole word: a shorter match where the longer one is touched",
     true,
     u"[a-z]+(-[a-z]+)?",
     true,
     true,
     u"one-two3 four-five-",
     {{0, 3}, {9, 18}},
     {}},
    {"regex: the walk goes on where the match before ended",
     true,
     u"[ab]{2}",
     true,
     false,
     u"aaab",
     {{0, 2}, {2, 4}},
     {}},
#endif
};

TEST(TextMatcherTest, EachCaseFindsItsMatchesEitherWayAndCountsThem) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        // TFindWhat takes Regex last while TCase has it second; all three flags are bool, so a
        // swap would still compile.
        TFindWhat what{c.Needle, c.MatchCase, c.WholeWord, c.Regex};
#if defined(VORTELLE_HAS_REGEX)
        const std::unique_ptr<TTextMatcher> matcher = MakeTextMatcher(what);
#else
        // Rows with Regex set are left out of this build, so a needle matcher serves the whole
        // table.
        const std::unique_ptr<TTextMatcher> matcher =
            MakeNeedleMatcher(what.Needle, what.MatchCase, what.WholeWord);
#endif
        const std::u16string_view text(c.Text);
        EXPECT_EQ(WalkForward(*matcher, text), c.Forward);
        EXPECT_EQ(WalkBackward(*matcher, text), c.Backward.empty() ? c.Forward : c.Backward);
        // The count follows the forward walk: "aa" in "aaa" counts once.
        EXPECT_EQ(matcher->Count(text, {0, text.size(), text.size()}), c.Forward.size());
        EXPECT_EQ(matcher->Matches(text), !c.Forward.empty());
    }
}

// The window: a match starts in [From, StartBefore) and ends by To; what lies
// outside is context for anchors and word boundaries.
TEST(TextMatcherTest, TheWindowBoundsMatchesAndTheRestIsContext) {
    // The units are x at 0, cat from 1, 5 and 9, spaces at 4 and 8, and x at 12. A window's
    // numbers are From, StartBefore and To, in this order.
    const std::u16string_view text = u"xcat cat catx";
    const auto word = MakeNeedleMatcher(u"cat", true, true);
    EXPECT_FALSE(word->FindFirst(text, {1, 4, 4}).has_value()) << "x before it";
    // Start 5 is the last one below StartBefore 6, and the match may end exactly at To, which is
    // one past the last unit allowed.
    EXPECT_EQ(word->FindFirst(text, {1, 6, 8}), (TTextSpan{5, 8}));
    EXPECT_FALSE(word->FindFirst(text, {6, 13, 13}).has_value()) << "x after the last";
    // StartBefore is exclusive, so 5 shuts out the whole word that starts at 5.
    EXPECT_FALSE(word->FindFirst(text, {1, 5, 13}).has_value()) << "starts too late";
#if defined(VORTELLE_HAS_REGEX)
    // Both anchors look past the window: ^ fails at 1 because x stands before it, and $ fails at
    // 12 because x follows.
    const auto regex = MakeRegexMatcher(u"^cat|cat$", true, false);
    EXPECT_FALSE(regex->FindFirst(text, {1, 13, 12}).has_value()) << "the line goes on";
    EXPECT_EQ(regex->FindFirst(u"cat", {0, 3, 3}), (TTextSpan{0, 3}));
#endif
}

#if defined(VORTELLE_HAS_REGEX)
// A whole word whose window ends inside a line: the character at To is
// context, and the match RE2 prefers may take it.
TEST(TextMatcherTest, AWholeWordRegexSeesTheCharacterAtTheWindowsEnd) {
    // The longer alternative comes first in each pair, so the one RE2 prefers may reach past To or
    // take the character there. In the text foo- is {0, 4} and barbaz {5, 11}.
    const auto regex = MakeRegexMatcher(u"foo-|foo|barbaz|bar", true, true);
    const std::u16string_view text = u"foo- barbaz";
    EXPECT_EQ(regex->FindFirst(text, {0, 11, 3}), (TTextSpan{0, 3})) << "'-' is no word character";
    // One unit more lets foo- fit, and it stands before foo in the pattern, so it wins.
    EXPECT_EQ(regex->FindFirst(text, {0, 11, 4}), (TTextSpan{0, 4}));
    EXPECT_EQ(regex->FindFirst(text, {1, 11, 11}), (TTextSpan{5, 11}));
    // foo starts before From, barbaz ends past To, and bar is touched by the b at 8.
    EXPECT_FALSE(regex->FindFirst(text, {1, 11, 8}).has_value()) << "b after bar";
    // barbaz would need To at 11 and bar is touched, so the search back has to go on to foo-.
    EXPECT_EQ(regex->FindLast(text, {0, 11, 10}), (TTextSpan{0, 4}));
    const std::u16string_view spaced = u" foo- x";
    EXPECT_EQ(regex->FindFirst(spaced, {0, 7, 4}), (TTextSpan{1, 4}));
    EXPECT_EQ(regex->FindFirst(spaced, {0, 7, 5}), (TTextSpan{1, 5}));
}

// For a literal pattern a whole-word regular expression finds what the
// whole-word needle finds, from every start and back from every end.
TEST(TextMatcherTest, AWholeWordLiteralRegexFindsWhatTheNeedleFinds) {
    // No spans are written down here: the needle matcher is the reference. Letters, digits, signs,
    // line breaks, surrogate pairs and U+FFFD stand next to cat, and both matchers must judge them
    // alike.
    const std::u16string_view texts[] = {
        u"cat catcat cat_cat 7cat cat7 \u00e9cat cat\u00e9 \u2400cat\u2400 cat\u2122",
        u"catcat\ncat\n\ncatcat cat.cat,cat\U0001F600cat\U00010400cat \uFFFDcat cat\uFFFD",
        u"CAT Cat\u00a0cat\u00b5 \u00aacat \u00d7cat\u00f7 \u3001cat\u3002 \uff01cat\uff10",
    };
    for (const bool matchCase : {false, true}) {
        const auto regex = MakeRegexMatcher(u"cat", matchCase, true);
        const auto needle = MakeNeedleMatcher(u"cat", matchCase, true);
        for (const std::u16string_view text : texts) {
            SCOPED_TRACE(std::string(matchCase ? "case, " : "") + "text #" +
                         std::to_string(&text - texts));
            EXPECT_EQ(WalkForward(*regex, text), WalkForward(*needle, text));
            EXPECT_EQ(WalkBackward(*regex, text), WalkBackward(*needle, text));
            // Each position serves as a start and as an end, text.size() included, where the
            // forward window is empty. Positions inside a word or between the halves of a pair are
            // tried too. In the first text, searching back from 7, the cat at 4 is touched by the
            // c at 7, so both must go back to {0, 3}.
            for (std::size_t at = 0; at <= text.size(); ++at) {
                EXPECT_EQ(regex->FindFirst(text, {at, text.size(), text.size()}),
                          needle->FindFirst(text, {at, text.size(), text.size()}))
                    << "from " << at;
                EXPECT_EQ(regex->FindLast(text, {0, at, at}), needle->FindLast(text, {0, at, at}))
                    << "to " << at;
            }
        }
    }
}

// A bad pattern has to throw when the matcher is made, not at the first search. The message quotes
// the whole pattern in UTF-8, U+00E9 as the bytes C3 A9, and then RE2's reason with the piece it
// objects to, such as the [ alone in the last row.
TEST(TextMatcherTest, APatternRE2RefusesIsNamedWithRE2sReason) {
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"a(b", "Invalid regular expression \"a(b\": missing ): a(b"},
        {u"x{2,1}", "Invalid regular expression \"x{2,1}\": invalid repetition size: {2,1}"},
        {u"\u00e9[", "Invalid regular expression \"\xc3\xa9[\": missing ]: ["},
    };
    for (const auto& [pattern, message] : cases) {
        try {
            (void)MakeRegexMatcher(pattern, false, false);
            // Reached only when the pattern was accepted; without it such a row would pass
            // unnoticed.
            ADD_FAILURE() << message;
        } catch (const Exception& Error) {
            EXPECT_EQ(Error.Message(), message);
        }
    }
}
#endif

} // namespace
} // namespace vortelle
