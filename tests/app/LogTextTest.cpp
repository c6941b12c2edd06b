// The memo's rewriting of line breaks and NULs, whole and in pieces.

#include "app/LogText.h"
#include "crypto/Encryption.h"
#include "sysutil/CodePage.h"
#include "tests/app/AppTestSupport.h"

#include <QTemporaryDir>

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

// ReadLogText works in pieces; its text must be that of the plain road: one
// DecryptData over the whole file, one conversion, one mending.
TEST(ReadLogText, EqualsOneDecryptionConversionAndMendingOfTheWholeLog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::size_t piece = kLogPieceSize;
    // "\x82\xa0" is one Shift-JIS character (U+3042); in 1252 it is two.
    const ByteString tail("\r\n\x82\xa0\0\n\rend", 10);
    struct Case {
        std::size_t Filler;
        int CodePage;
    };
    const Case cases[] = {
        {0, 1252},        {10, 1252},       {piece - 1, 1252},    {piece - 2, 1252},  {piece, 1252},
        {piece - 1, 932}, {piece - 3, 932}, {2 * piece - 4, 932}, {piece + 17, 1251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Filler) + " in " + std::to_string(c.CodePage));
        ByteString plain;
        for (std::size_t i = 0; i < c.Filler; ++i) {
            plain += static_cast<char>(i % 64 == 63 ? '\n' : 'a' + i % 26);
        }
        plain += tail;
        const QString path = dir.filePath("log.log");
        const ByteString log = EncryptData(plain, ByteString(), ByteString(), "SHA1");
        test::WriteBytes(path, log);

        const ByteString whole = DecryptData(log, ByteString(), ByteString(), "SHA1");
        QString expected = QString::fromStdU16String(TCodePage(c.CodePage).ToUtf16(whole));
        MendMemoText(expected);
        const QString text = ReadLogText(path, c.CodePage, qsizetype{1} << 30);
        EXPECT_EQ(text, expected);
        if (c.CodePage == 932) {
            EXPECT_EQ(text.right(8), QString::fromUtf8("\n\u3042\u2400\n\nend"));
        }
        // The capacity holds exactly: the text fits a memo of its own length.
        EXPECT_EQ(ReadLogText(path, c.CodePage, text.size()), text);
        EXPECT_THROW(ReadLogText(path, c.CodePage, text.size() - 1), Exception);
    }
}

} // namespace
} // namespace vortelle
