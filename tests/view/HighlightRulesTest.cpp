/*
 * Checks how highlight rules get from text to drawn colour. A rule line is read into a colour, a
 * scope and a search pattern, or into the reason it is refused; the usable rules are compiled in
 * order and asked for coloured runs over a line, and those runs are then cut at the selection.
 * Runs, pieces and selections are half-open ranges of UTF-16 units. Most rule sets are built
 * through Compile, which fails a test on a refusal it did not ask to see. Expectations that depend
 * on regular expressions are compiled only where the build has them.
 */
#include "view/HighlightRules.h"

#include "sysutil/Settings.h"
#include "view/MainWindowModel.h"
#include "view/ViewTexts.h"

#ifdef VORTELLE_HAS_REGEX
#include "logcore/RegexMatcher.h"
#endif

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace vortelle {
namespace {

// These must equal what the names "red", "blue", "green" and "grey" read as, since the expected
// runs below compare against them.
constexpr TRgb kRed{0xC6, 0x28, 0x28};
constexpr TRgb kBlue{0x15, 0x65, 0xC0};
constexpr TRgb kGreen{0x2E, 0x7D, 0x32};
constexpr TRgb kGrey{0x66, 0x66, 0x66};

// Picks the matcher factory the build can offer, so the same rule tests run with and without
// regular expressions.
std::shared_ptr<const TTextMatcher> AnyMatcher(const TFindWhat& What) {
#ifdef VORTELLE_HAS_REGEX
    return MakeTextMatcher(What);
#else
    return MakeNeedleOnlyMatcher(What);
#endif
}

// Compiles Lines ({name, rule} each) and returns the rules; the notices of
// those not used go to Refused.
THighlightRules Compile(const std::vector<THighlightRuleLine>& Lines,
                        std::vector<TRefusedRule>* Refused = nullptr) {
    // The constructor needs a list to report into even when the caller passes null.
    std::vector<TRefusedRule> refused;
    THighlightRules rules(Lines, AnyMatcher, refused);
    if (Refused != nullptr) {
        *Refused = refused;
    } else {
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(refused.empty()) << Utf8FromUtf16(refused.front().Notice);
    }
    return rules;
}

TEST(HighlightRules, ColoursByNameInAnyCaseOrAsHexAndEachNameIsReadableOnWhite) {
    const char* names[] = {"red",  "orange", "amber",   "yellow", "green", "teal",
                           "blue", "purple", "magenta", "brown",  "grey",  "black"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::optional<TRgb> colour = NamedColour(name);
        // Ends the test here on an unknown name, because the next line dereferences the optional.
        ASSERT_TRUE(colour);
        EXPECT_GE(ContrastRatio(*colour, {0xFF, 0xFF, 0xFF}), 5.0);
    }
    // Two empty optionals would also be equal; the loop above has already shown that "red" has a
    // value.
    EXPECT_EQ(NamedColour("Red"), NamedColour("red"));
    EXPECT_EQ(NamedColour("#8b4513"), (TRgb{0x8B, 0x45, 0x13}));
    EXPECT_EQ(NamedColour("#A0B1C2"), (TRgb{0xA0, 0xB1, 0xC2}));
    // Covers one hex digit too few and one too many, a digit outside 0-F, a missing "#" and a
    // spelling that is not in the list.
    for (const char* bad : {"pinkish", "", "#12345", "#1234567", "#12345G", "8B4513", "gray"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(NamedColour(bad));
    }
}

// What each rule line reads as, or why it is refused.
TEST(HighlightRules, ARuleReadsAsItsWordsSayOrIsRefusedWithItsReason) {
    struct TGood {
        const char* Rule;
        TRgb Colour;
        bool WholeLine;
        bool Regex;
        bool WholeWord;
        bool MatchCase;
        std::u16string Pattern;
    };
    // Only the first colon ends the rule words: "^\\d+ ms: done" keeps its own colon, and "red::"
    // searches for ":". Blanks and tabs may surround or separate words, a repeated word is
    // accepted, and the UTF-8 bytes C3 A9 arrive as the single unit U+00E9.
    const TGood good[] = {
        {"red: Payment gateway returned 502", kRed, false, false, false, false,
         u"Payment gateway returned 502"},
        {"  blue   line  :   timed out  ", kBlue, true, false, false, false, u"timed out"},
        {"#00FF00 match regex case: ^\\d+ ms: done",
         {0, 0xFF, 0},
         false,
         true,
         false,
         true,
         u"^\\d+ ms: done"},
        {"GREEN Word Case Line: DB", kGreen, true, false, true, true, u"DB"},
        {"grey\ttext\tline:\tcaf\xC3\xA9", kGrey, true, false, false, false, u"caf\u00E9"},
        {"red line line: twice the same word", kRed, true, false, false, false,
         u"twice the same word"},
        {"red::", kRed, false, false, false, false, u":"},
    };
    for (const TGood& c : good) {
        SCOPED_TRACE(c.Rule);
        const auto read = ReadHighlightRule(c.Rule);
        // The result holds either a rule or a reason. Asserting first keeps the std::get below
        // from throwing, and the reason is fetched only when the rule is absent.
        ASSERT_TRUE(std::holds_alternative<THighlightRule>(read))
            << Utf8FromUtf16(std::get<std::u16string>(read));
        const THighlightRule& rule = std::get<THighlightRule>(read);
        EXPECT_EQ(rule.Colour, c.Colour);
        EXPECT_EQ(rule.WholeLine, c.WholeLine);
        EXPECT_EQ(rule.What.Regex, c.Regex);
        EXPECT_EQ(rule.What.WholeWord, c.WholeWord);
        EXPECT_EQ(rule.What.MatchCase, c.MatchCase);
        EXPECT_EQ(rule.What.Needle, c.Pattern);
    }
    // The first word has to be the colour, so "line red" is reported as the unknown colour "line".
    // A second, different colour is a conflict rather than an unknown word, and a pattern of
    // blanks alone counts as none.
    const struct {
        const char* Rule;
        std::u16string Why;
    } bad[] = {
        {"pinkish: Payment", UnknownColourText(u"pinkish")},
        {"#12345: Payment", UnknownColourText(u"#12345")},
        {"line red: Payment", UnknownColourText(u"line")},
        {"red lines: Payment", UnknownRuleWordText(u"lines")},
        {"red line nocase: Payment", UnknownRuleWordText(u"nocase")},
        {"red blue: Payment", ConflictingRuleWordsText(u"red", u"blue")},
        {"red line match: Payment", ConflictingRuleWordsText(u"line", u"match")},
        {"red regex word: Payment", ConflictingRuleWordsText(u"regex", u"word")},
        {": Payment", NoRuleColourText()},
        {"red Payment", NoRuleColonText()},
        {"red:", NoRulePatternText()},
        {"red line:  \t ", NoRulePatternText()},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Rule);
        const auto read = ReadHighlightRule(c.Rule);
        ASSERT_TRUE(std::holds_alternative<std::u16string>(read));
        EXPECT_EQ(std::get<std::u16string>(read), c.Why);
    }
    // Pins the literal wording once; the other expectations build their text with the same helpers
    // and would not notice a change in it.
    EXPECT_EQ(RuleNotUsedNotice(u"Payment", UnknownColourText(u"pinkish")),
              u"Highlight rule \"Payment\" not used: unknown colour \"pinkish\"");
}

TEST(HighlightRules, RulesThatCannotBeUsedAreNamedAndTheOthersKeptInOrder) {
    std::vector<TRefusedRule> refused;
    // The unclosed group is refused in both kinds of build, by RE2 or for lack of regular
    // expressions, so the counts below hold in either.
    const THighlightRules rules = Compile({{"A", "red: alpha"},
                                           {"Colour", "pinkish: beta"},
                                           {"Regex", "blue regex: (unclosed"},
                                           {"B", "green: beta"}},
                                          &refused);
    EXPECT_EQ(rules.Size(), 2U);
    ASSERT_EQ(refused.size(), 2U);
    EXPECT_EQ(refused[0].Name, "Colour");
    EXPECT_EQ(refused[0].Rule, "pinkish: beta");
    EXPECT_EQ(refused[0].Notice, RuleNotUsedNotice(u"Colour", UnknownColourText(u"pinkish")));
    EXPECT_EQ(refused[1].Name, "Regex");
    // The matcher's own reason: the pattern RE2 refuses, or no regular
    // expressions in this build.
    const std::u16string& notice = refused[1].Notice;
    // rfind from position 0 can match only at the start, which makes this a prefix test; the
    // reason that follows differs between builds.
    EXPECT_EQ(notice.rfind(RuleNotUsedNotice(u"Regex", u""), 0), 0U) << Utf8FromUtf16(notice);
#ifdef VORTELLE_HAS_REGEX
    EXPECT_NE(notice.find(u"(unclosed"), std::u16string::npos) << Utf8FromUtf16(notice);
#endif
    EXPECT_EQ(rules.LineRuns(u"alpha beta"),
              (std::vector<TColourRun>{{0, 5, kRed}, {6, 10, kGreen}}));

    // A build without regular expressions refuses a regex rule with the
    // find's own message, and keeps a whole word.
    refused.clear();
    // Constructed directly instead of through Compile, so that the needle-only factory is
    // exercised even where regular expressions are available.
    const THighlightRules needles(
        std::vector<THighlightRuleLine>{{"R", "red regex: a+"}, {"W", "blue word: be"}},
        MakeNeedleOnlyMatcher, refused);
    ASSERT_EQ(refused.size(), 1U);
    EXPECT_EQ(refused[0].Notice, RuleNotUsedNotice(u"R", RegexUnavailableMessage()));
    // The "be" inside "bed" at 3 is passed over because it is not a whole word.
    EXPECT_EQ(needles.LineRuns(u"be bed be"),
              (std::vector<TColourRun>{{0, 2, kBlue}, {7, 9, kBlue}}));
}

// Rules apply in the order of the file: a later rule's colour over an
// earlier one's where both match, a line rule over all that came before.
TEST(HighlightRules, LaterRulesColourOverEarlierOnesInFileOrder) {
    const THighlightRules rules = Compile({{"Id", "red: request 1234"},
                                           {"Num", "blue: 1234"},
                                           {"Slow", "grey line: slow"},
                                           {"Late", "green: late"}});
    // In "request 1234 done" red takes 0-12 and blue then takes 8-12, leaving red 0-8. In "slow
    // and late" grey first covers all 13 units, and the later green rule takes 9-13 back.
    const struct {
        std::u16string Line;
        std::vector<TColourRun> Expected;
    } cases[] = {
        {u"no rule here", {}},
        {u"request 1234 done", {{0, 8, kRed}, {8, 12, kBlue}}},
        // Case-blind by default.
        {u"REQUEST 1234 1234", {{0, 8, kRed}, {8, 12, kBlue}, {13, 17, kBlue}}},
        {u"request 1234 slow", {{0, 17, kGrey}}},
        {u"slow and late", {{0, 9, kGrey}, {9, 13, kGreen}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8FromUtf16(c.Line));
        EXPECT_EQ(rules.LineRuns(c.Line), c.Expected);
    }
    // "case" matches only as written.
    const THighlightRules exact = Compile({{"Db", "red case: DB"}});
    EXPECT_EQ(exact.LineRuns(u"db DB"), (std::vector<TColourRun>{{3, 5, kRed}}));
}

// Runs are given for [From, To) only, with the text around it seen: a match
// that starts before From or ends after To is coloured in part, a line rule
// matches anywhere in the text.
TEST(HighlightRules, RunsOfAPieceSeeTheTextAroundIt) {
    // "gateway" occupies 3-10 of the 13 units, so the first two pieces each get a part of it.
    const THighlightRules rules = Compile({{"Pay", "red: gateway"}, {"Line", "blue line: 502"}});
    const std::u16string text = u"xx gateway yy";
    EXPECT_EQ(rules.Runs(text, 0, 5), (std::vector<TColourRun>{{3, 5, kRed}}));
    EXPECT_EQ(rules.Runs(text, 5, 13), (std::vector<TColourRun>{{5, 10, kRed}}));
    // The match ends exactly where this piece begins and gives nothing; a To past the end of the
    // text is accepted.
    EXPECT_EQ(rules.Runs(text, 10, 40), (std::vector<TColourRun>{}));
    // "502" lies at 4-7, outside the piece, yet its line rule still colours the piece.
    EXPECT_EQ(rules.Runs(u"abc 502", 0, 2), (std::vector<TColourRun>{{0, 2, kBlue}}));
    // An empty piece inside a match gives no run, not one of zero length.
    EXPECT_EQ(rules.Runs(text, 4, 4), (std::vector<TColourRun>{}));
}

#ifdef VORTELLE_HAS_REGEX
// A pattern that matches the empty string colours only what it takes and
// does not stop the walk over the line.
TEST(HighlightRules, ARegexThatMatchesEmptyColoursWhatItTakesAndEnds) {
    const THighlightRules rules = Compile(
        {{"Star", "red regex: x*"}, {"Edge", "blue regex: \\b"}, {"Digits", "green regex: \\d+"}});
    // "x*" also matches emptily at "a", and "\\b" takes no text anywhere, so neither adds a run
    // there; only "xx", "12" and the last "x" are coloured.
    EXPECT_EQ(rules.LineRuns(u"axxb 12 x"),
              (std::vector<TColourRun>{{1, 3, kRed}, {5, 7, kGreen}, {8, 9, kRed}}));
    EXPECT_EQ(rules.LineRuns(u""), (std::vector<TColourRun>{}));
    // "x*" matches emptily all along this line, so the walk has to move forward by itself after an
    // empty match.
    EXPECT_EQ(rules.LineRuns(std::u16string(10000, u'y')), (std::vector<TColourRun>{}));
}
#endif

// What a front-end draws: rule colours outside the selection, the selection
// in pieces each readable on its background.
TEST(HighlightRules, StretchesCutRunsAtTheSelectionAndKeepItReadable) {
    constexpr TRgb kNavy{0x00, 0x00, 0x80}; // a dark highlight: red is unreadable on it
    constexpr TRgb kWhite{0xFF, 0xFF, 0xFF};
    constexpr TRgb kYellow{0xFF, 0xFF, 0x00}; // readable on the dark highlight
    const std::vector<TColourRun> runs{{2, 6, kRed}, {6, 8, kYellow}, {10, 12, kRed}};
    // Each stretch is start, end, text colour and whether it is selected. Unselected gaps between
    // runs give no stretch, but selected ones do. With 4-11 selected, the gap 8-10 and the red
    // 10-11 both become white and join into 8-11, while yellow keeps its colour because it is
    // readable on navy.
    const struct {
        const char* Name;
        std::ptrdiff_t From;
        std::ptrdiff_t To;
        std::vector<TTextStretch> Expected;
    } cases[] = {
        {"no selection",
         0,
         0,
         {{2, 6, kRed, false}, {6, 8, kYellow, false}, {10, 12, kRed, false}}},
        {"across runs",
         4,
         11,
         {{2, 4, kRed, false},
          {4, 6, kWhite, true},
          {6, 8, kYellow, true},
          {8, 11, kWhite, true},
          {11, 12, kRed, false}}},
        {"inside a run",
         3,
         4,
         {{2, 3, kRed, false},
          {3, 4, kWhite, true},
          {4, 6, kRed, false},
          {6, 8, kYellow, false},
          {10, 12, kRed, false}}},
        {"beyond the runs",
         0,
         14,
         {{0, 6, kWhite, true}, {6, 8, kYellow, true}, {8, 14, kWhite, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TextStretches(runs, c.From, c.To, kNavy, kWhite), c.Expected);
    }
    // The selection is given as a stretch even when no rule coloured anything.
    EXPECT_EQ(TextStretches({}, 1, 3, kNavy, kWhite),
              (std::vector<TTextStretch>{{1, 3, kWhite, true}}));
}

} // namespace
} // namespace vortelle
