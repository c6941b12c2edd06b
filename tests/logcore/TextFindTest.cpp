// Finding text as the memo finds it: case folds of one character, surrogate
// pairs, and where a search starts. (tests/app compares with Qt's own find.)

#include "logcore/TextFind.h"
#include "logcore/CaseFolding.h"

#include <gtest/gtest.h>

#include <string>

namespace vortelle {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;

TEST(CaseFolding, OneCharacterFoldsOnly) {
    const struct {
        char32_t Point;
        char32_t Fold;
    } cases[] = {
        {U'A', U'a'},
        {U'a', U'a'},
        {U'\u00C9', U'\u00E9'},
        {U'\u00B5', U'\u03BC'},
        {U'\u212A', U'k'},
        {U'\u03A3', U'\u03C3'},
        {U'\u03C2', U'\u03C3'},
        {U'\u1E9E', U'\u00DF'},
        {U'\u00DF', U'\u00DF'}, // folds only to "ss": kept
        {U'\u0130', U'\u0130'}, // folds only to "i" and a combining dot: kept
        {U'\U00010400', U'\U00010428'},
        {U'\U0001E900', U'\U0001E922'},
        {U'\U0001F600', U'\U0001F600'},
        {char32_t{0xD801}, char32_t{0xD801}},
        {U'1', U'1'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoldCase(c.Point), c.Fold) << std::hex << static_cast<unsigned>(c.Point);
        if (c.Point < 0x10000) {
            EXPECT_EQ(FoldCase(static_cast<char16_t>(c.Point)), c.Fold);
        }
    }
}

TEST(TextFind, FindsTheFirstAndTheLastMatchAsTheMemoDoes) {
    const std::u16string deseret = u"\U00010400x"; // D801 DC00 'x'
    const std::u16string lowX{0xDC00, u'x'};
    const struct {
        const char* Name;
        std::u16string Text;
        std::u16string Needle;
        bool MatchCase;
        std::size_t First;
        std::size_t Last;
    } cases[] = {
        {"the case matters", u"Hello World world", u"world", true, 12, 12},
        {"the case does not matter", u"Hello World world", u"WORLD", false, 6, 12},
        {"Kelvin sign", u"on \u212A", u"K", false, 3, 3},
        {"no fold to several characters", u"stra\u00DFe strasse", u"ss", false, 11, 11},
        {"capital sharp s", u"stra\u00DFe", u"\u1E9E", false, 4, 4},
        {"final sigma", u"\u03A3\u03C3\u03C2", u"\u03C3", false, 0, 2},
        {"a character of two units", u"a\U00010400b\U00010428", u"\U00010428", false, 1, 4},
        {"the same, case matters", u"a\U00010400b\U00010428", u"\U00010428", true, 4, 4},
        // Two units and more never start inside a character; one unit is
        // compared alone.
        {"a needle starting inside a character", deseret, lowX, false, npos, npos},
        {"the same, case matters", deseret, lowX, true, 1, 1},
        {"one unit inside a character", deseret, std::u16string(1, 0xDC00), false, 1, 1},
        {"longer than the text", u"ab", u"abc", false, npos, npos},
        {"overlapping matches", u"aaaa", u"AA", false, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindText(c.Text, c.Needle, 0, c.MatchCase), c.First);
        EXPECT_EQ(FindLastText(c.Text, c.Needle, npos, c.MatchCase), c.Last);
    }
}

TEST(TextFind, StartsWhereItIsTold) {
    const std::u16string text = u"abcABCabc";
    for (const bool matchCase : {false, true}) {
        SCOPED_TRACE(matchCase);
        EXPECT_EQ(FindText(text, u"abc", 1, matchCase), matchCase ? 6u : 3u);
        EXPECT_EQ(FindText(text, u"abc", 6, matchCase), 6u);
        EXPECT_EQ(FindText(text, u"abc", 7, matchCase), npos);
        EXPECT_EQ(FindText(text, u"c", 9, matchCase), npos);
        // Backward, a match starts at From at the latest.
        EXPECT_EQ(FindLastText(text, u"abc", 5, matchCase), matchCase ? 0u : 3u);
        EXPECT_EQ(FindLastText(text, u"abc", 2, matchCase), 0u);
        EXPECT_EQ(FindLastText(text, u"bc", 0, matchCase), npos);
    }
}

} // namespace
} // namespace vortelle
