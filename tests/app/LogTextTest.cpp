// The memo's text of a whole log, read in pieces.

#include "app/LogText.h"
#include "crypto/Encryption.h"
#include "sysutil/CodePage.h"
#include "tests/app/AppTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vortelle {
namespace {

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
        std::u16string mended = TCodePage(c.CodePage).ToUtf16(whole);
        MendMemoText(mended);
        const QString expected = QString::fromStdU16String(mended);
        const QString text = ReadLogText(path, c.CodePage, std::size_t{1} << 30);
        EXPECT_EQ(text, expected);
        if (c.CodePage == 932) {
            EXPECT_EQ(text.right(8), QString::fromUtf8("\n\u3042\u2400\n\nend"));
        }
        // The capacity holds exactly: the text fits a memo of its own length.
        const auto length = static_cast<std::size_t>(text.size());
        EXPECT_EQ(ReadLogText(path, c.CodePage, length), text);
        EXPECT_THROW(ReadLogText(path, c.CodePage, length - 1), Exception);
    }
}

} // namespace
} // namespace vortelle
