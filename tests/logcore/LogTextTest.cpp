// The memo's rewriting of line breaks and NULs, whole and in pieces.

#include "logcore/LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace vortelle {
namespace {

struct MendCase {
    std::u16string In;
    std::u16string Out;
};

// Lone CR, lone LF and CR LF are one break each; LF CR is two.
const MendCase kMendCases[] = {
    {u"", u""},
    {u"plain", u"plain"},
    {u"a\r\nb", u"a\nb"},
    {u"a\nb", u"a\nb"},
    {u"a\rb", u"a\nb"},
    {u"a\n\rb", u"a\n\nb"},
    {u"a\r\r\nb", u"a\n\nb"},
    {u"a\r\n\r\nb", u"a\n\nb"},
    {u"a\n\n\rb\r", u"a\n\n\nb\n"},
    {u"\r\n", u"\n"},
    {std::u16string(u"a\0b\0", 4), u"a\u2400b\u2400"},
    {std::u16string(u"\r\0\n", 3), u"\n\u2400\n"},
    {u"\u00e9\u20ac\U0001F600", u"\u00e9\u20ac\U0001F600"},
    // Long enough for the four-at-a-time scan, breaks on every lane.
    {u"abcdefgh\r\nijk\rlmnopqr\n\rstuvwxyz0123\r", u"abcdefgh\nijk\nlmnopqr\n\nstuvwxyz0123\n"},
};

std::string Printable(const std::u16string& Text) {
    std::string out;
    for (const char16_t unit : Text) {
        out += unit >= 0x20 && unit < 0x7F ? std::string(1, static_cast<char>(unit))
                                           : "\\u" + std::to_string(unit);
    }
    return out;
}

TEST(MendMemoText, RewritesLineBreaksAndNulsWhole) {
    for (const MendCase& c : kMendCases) {
        SCOPED_TRACE(Printable(c.In));
        std::u16string text = c.In;
        MendMemoText(text);
        EXPECT_EQ(text, c.Out);
    }
}

TEST(MendMemoText, GivesTheSameTextWhenMendedInPiecesSplitAnywhere) {
    for (const MendCase& c : kMendCases) {
        for (std::size_t cut = 0; cut <= c.In.size(); ++cut) {
            SCOPED_TRACE(Printable(c.In) + " cut " + std::to_string(cut));
            std::u16string first = c.In.substr(0, cut);
            std::u16string second = c.In.substr(cut);
            bool afterCR = false;
            first.resize(MendMemoText(first, afterCR));
            second.resize(MendMemoText(second, afterCR));
            EXPECT_EQ(first + second, c.Out);
        }
    }
}

} // namespace
} // namespace vortelle
