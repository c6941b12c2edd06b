// The memo's rewriting of line breaks and NULs, whole and in pieces.

#include "app/LogText.h"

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
};

TEST(MendMemoText, RewritesLineBreaksAndNulsWhole) {
    for (const MendCase& c : kMendCases) {
        QString text = QString::fromStdU16String(c.In);
        SCOPED_TRACE(text.toStdString());
        MendMemoText(text);
        EXPECT_EQ(text.toStdU16String(), c.Out);
    }
}

TEST(MendMemoText, GivesTheSameTextWhenMendedInPiecesSplitAnywhere) {
    for (const MendCase& c : kMendCases) {
        for (std::size_t cut = 0; cut <= c.In.size(); ++cut) {
            SCOPED_TRACE(QString::fromStdU16String(c.In).toStdString() + " cut " +
                         std::to_string(cut));
            std::u16string first = c.In.substr(0, cut);
            std::u16string second = c.In.substr(cut);
            bool afterCR = false;
            first.resize(MendMemoText(first.data(), first.size(), afterCR));
            second.resize(MendMemoText(second.data(), second.size(), afterCR));
            EXPECT_EQ(first + second, c.Out);
        }
    }
}

TEST(MendMemoText, LeavesSharedCopiesAlone) {
    const QString original = QStringLiteral("a\r\nb");
    QString copy = original;
    MendMemoText(copy);
    EXPECT_EQ(original, QStringLiteral("a\r\nb"));
    EXPECT_EQ(copy, QStringLiteral("a\nb"));
}

} // namespace
} // namespace vortelle
