// The memo's text: its rewriting of line breaks and NULs, whole and in
// pieces; a whole log read for it in pieces; the memo's limits and the size
// of log that is not read whole.

#include "logcore/LogText.h"

#include "crypto/Encryption.h"
#include "sysutil/CodePage.h"
#include "tests/logcore/LogFixture.h"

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

// ReadLogText works in pieces; its text must be that of the plain road: one
// DecryptData over the whole file, one conversion, one mending.
TEST(ReadLogText, EqualsOneDecryptionConversionAndMendingOfTheWholeLog) {
    test::TLogFolder folder;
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
        const auto path = folder.WriteLog(plain);
        // Read before the log is opened: on Windows an exclusive open keeps
        // everyone else out while it lasts.
        const ByteString whole =
            DecryptData(test::ReadAll(path), test::kLogPassphrase, ByteString(), "SHA1");
        const auto document = test::OpenLog(path, c.CodePage);
        std::u16string expected = TCodePage(c.CodePage).ToUtf16(whole);
        MendMemoText(expected);
        const std::u16string text = *ReadLogText(*document, std::size_t{1} << 30);
        EXPECT_EQ(text, expected);
        if (c.CodePage == 932) {
            EXPECT_EQ(text.substr(text.size() - 8), u"\n\u3042\u2400\n\nend");
        }
        // The capacity holds exactly: the text fits a memo of its own length.
        EXPECT_EQ(*ReadLogText(*document, text.size()), text);
        try {
            ReadLogText(*document, text.size() - 1);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Text exceeds memo capacity");
        }
        // The memo takes it within limits of its size; the text is the same.
        const auto memo = ReadMemoText(*document, {text.size(), text.size(), text.size()});
        ASSERT_TRUE(memo.has_value());
        EXPECT_EQ(**memo, text);
    }
}

// Each limit holds exactly: the text, its lines and its longest line as the
// memo shows them, measured across the pieces the log is read in.
TEST(ReadMemoText, TakesALogOnlyWithinEachLimit) {
    test::TLogFolder folder;
    const std::size_t piece = kLogPieceSize;
    // A long line whose CR LF lies across the first piece's end.
    const ByteString across = ByteString(piece - 1, 'a') + "\r\n" + ByteString(40, 'b') + "\r\nc";
    struct Case {
        const char* Name;
        ByteString Plain;
        TMemoLimits Limits;
        bool Fits;
    };
    const Case cases[] = {
        {"within all", "ab\r\ncd\r\nefg", {9, 3, 3}, true},
        {"one unit too many", "ab\r\ncd\r\nefg", {8, 3, 3}, false},
        {"one line too many", "ab\r\ncd\r\nefg", {9, 2, 3}, false},
        {"a line one unit too long", "ab\r\ncd\r\nefg", {9, 3, 2}, false},
        {"NULs count as units", ByteString("\0\0\0", 3), {3, 1, 3}, true},
        {"an empty log", "", {0, 1, 0}, true},
        {"a break makes a line", "\n", {1, 1, 0}, false},
        {"a break across the piece end", across, {piece + 42, 3, piece - 1}, true},
        {"the same, one unit too many", across, {piece + 41, 3, piece - 1}, false},
        {"the same, a line too many", across, {piece + 42, 2, piece - 1}, false},
        {"the same, the line one unit too long", across, {piece + 42, 3, piece - 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto document = test::OpenLog(folder.WriteLog(c.Plain), 1252);
        const auto memo = ReadMemoText(*document, c.Limits);
        EXPECT_EQ(memo.has_value(), c.Fits);
        if (memo) {
            EXPECT_EQ(**memo, *ReadLogText(*document, c.Limits.Text));
        }
    }
}

TEST(ReadLogText, LogsOfTwoGibibytesOrMoreAreNotReadWhole) {
    test::TLogFolder folder;
    // Sparse files: nothing is written to disk.
    const auto below = folder.WriteBytes("");
    const auto limit = folder.WriteBytes("");
    std::filesystem::resize_file(below, kReadAllLimit - 1);
    std::filesystem::resize_file(limit, kReadAllLimit);
    struct Case {
        std::filesystem::path Path;
        std::string Message;
    };
    const Case cases[] = {
        // Read until the capacity is passed.
        {below, "Text exceeds memo capacity"},
        {limit, "File \"" + limit.string() +
                    "\" is too large to view: logs of 2 GiB or more are not supported"},
    };
    for (const Case& c : cases) {
        const auto document = test::OpenLog(c.Path, 1252);
        try {
            ReadLogText(*document, 1000);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), c.Message);
        }
    }
}

} // namespace
} // namespace vortelle
