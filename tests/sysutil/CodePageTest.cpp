#include "sysutil/CodePage.h"

#include "crypto/CryptBase.h"
#include "sysutil/Settings.h"
#include "tests/support/Environment.h"
#include "tests/support/TempDir.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vortelle {
namespace {

using namespace std::string_view_literals;

std::string Hex(std::u16string_view Text) {
    std::string out;
    char buffer[8];
    for (const char16_t unit : Text) {
        std::snprintf(buffer, sizeof(buffer), "%04X ", static_cast<unsigned>(unit));
        out += buffer;
    }
    return out;
}

// The expected text of a case, written once and encoded by the compiler both
// as UTF-16 and as UTF-8 (so written with \u escapes only).
#define VORTELLE_TEXT(Literal) u##Literal##sv, Literal##sv

struct TConversionCase {
    int CodePage;
    std::string_view Bytes;
    std::u16string_view Utf16;
    std::string_view Utf8;
};

// Characters from Microsoft's code page tables (unicode.org
// Public/MAPPINGS/VENDORS/MICSFT/WINDOWS/CP*.TXT), undefined bytes, NULs and
// broken multi-byte sequences.
const TConversionCase kConversionCases[] = {
    {1252, "Caf\xE9 \x80 \x9F \xDF", VORTELLE_TEXT("Caf\u00E9 \u20AC \u0178 \u00DF")},
    {1251, "\xC0\xE1\xFF \xA8", VORTELLE_TEXT("\u0410\u0431\u044F \u0401")},
    {1250, "\xB9\x8A\xE8\xF8", VORTELLE_TEXT("\u0105\u0160\u010D\u0159")},
    {1253, "\xC1\xE2\xA2", VORTELLE_TEXT("\u0391\u03B2\u0386")},
    {1254, "\xF0\xDD\xFE", VORTELLE_TEXT("\u011F\u0130\u015F")},
    {1255, "\xE0\xE1\xA4", VORTELLE_TEXT("\u05D0\u05D1\u20AA")},
    {1256, "\xC7\xE1", VORTELLE_TEXT("\u0627\u0644")},
    {1257, "\xC0\xE0", VORTELLE_TEXT("\u0104\u0105")},
    {1258, "\xC3\xD0", VORTELLE_TEXT("\u0102\u0110")},
    {874, "\xA1\xE0", VORTELLE_TEXT("\u0E01\u0E40")},
    {932, "\x82\xA0\x93\xFA\x96\x7B A \xB1", VORTELLE_TEXT("\u3042\u65E5\u672C A \uFF71")},
    {936, "\xC4\xE3\xBA\xC3", VORTELLE_TEXT("\u4F60\u597D")},
    {949, "\xB0\xA1\xC7\xD1", VORTELLE_TEXT("\uAC00\uD55C")},
    {950, "\xA4\xA4\xA4\xE5", VORTELLE_TEXT("\u4E2D\u6587")},
    // Windows maps 1252's five undefined bytes to the same code points.
    {1252, "\x81\x8D\x8F\x90\x9D", VORTELLE_TEXT("\u0081\u008D\u008F\u0090\u009D")},
    {1252, "Caf\xE9 \x80\x81 na\xEFve\r\n\0end"sv,
     VORTELLE_TEXT("Caf\u00E9 \u20AC\u0081 na\u00EFve\r\n\0end")},
    {1253,
     "a\xAA"
     "b",
     VORTELLE_TEXT("a\uFFFDb")},
    {874, "\xDB", VORTELLE_TEXT("\uFFFD")},
    {1252, "a\0b"sv, VORTELLE_TEXT("a\0b")},
    {932, "\x82\xA0\0\x82\xA0"sv, VORTELLE_TEXT("\u3042\0\u3042")},
    // A bad trail byte costs only the lead byte; conversion goes on.
    {932, "\x82\x20\x82\xA0", VORTELLE_TEXT("\uFFFD \u3042")},
    {932, "x\x82", VORTELLE_TEXT("x\uFFFD")}, // incomplete at the end
    {932,
     "\xFF"
     "a",
     VORTELLE_TEXT("\uFFFDa")},
    {932,
     "\x82\xA0\x93\xFA\x96\x7B A \xB1\x82\x20\x82\xA0\0\xFF"
     "x\x82"sv,
     VORTELLE_TEXT("\u3042\u65E5\u672C A \uFF71\uFFFD \u3042\0\uFFFDx\uFFFD")},
    {65001, "a\xC3(\xE2\x82\xAC\xE2\x82", VORTELLE_TEXT("a\uFFFD(\u20AC\uFFFD")},
    {65001, "a\xF0\x9F\x98\x80 \xC3\xA9\xE2\x82\xAC\xC3(\xE2\x82",
     VORTELLE_TEXT("a\U0001F600 \u00E9\u20AC\uFFFD(\uFFFD")},
    // Stray continuation bytes, an overlong form, a surrogate, a byte that is
    // never UTF-8 and a code point past U+10FFFF, each between ASCII.
    {65001,
     "\x80\x80"
     "a\xC0\xAF"
     "b\xED\xA0\x80"
     "c\xFF"
     "d\0e\xF4\x90\x80\x80"
     "f\xE2\x82"sv,
     VORTELLE_TEXT(
         "\uFFFD\uFFFDa\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFDc\uFFFDd\0e\uFFFD\uFFFD\uFFFD\uFFFDf"
         "\uFFFD")},
    {1252, "", VORTELLE_TEXT("")},
    {932, "", VORTELLE_TEXT("")},
};

// The pieces of Size bytes: every cut in two and in three, runs of equal
// small pieces, and the whole followed by an empty last piece.
std::vector<std::vector<std::size_t>> SplitsOf(std::size_t Size) {
    std::vector<std::vector<std::size_t>> splits;
    for (std::size_t first = 0; first <= Size; ++first) {
        for (std::size_t second = first; second <= Size; ++second) {
            splits.push_back({first, second - first, Size - second});
        }
    }
    for (const std::size_t piece : {1u, 2u, 3u}) {
        std::vector<std::size_t> sizes;
        for (std::size_t at = 0; at < Size; at += piece) {
            sizes.push_back(std::min(piece, Size - at));
        }
        splits.push_back(sizes);
    }
    splits.push_back({Size, 0});
    return splits;
}

// Every road from bytes to text gives the expected text: one conversion to
// UTF-16 or UTF-8, and the decoder fed the bytes in any split.
TEST(CodePage, EveryRoadGivesTheExpectedText) {
    for (const TConversionCase& c : kConversionCases) {
        SCOPED_TRACE(testing::Message()
                     << c.CodePage << " " << testing::PrintToString(std::string(c.Bytes)));
        const TCodePage codePage(c.CodePage);
        EXPECT_EQ(codePage.Number(), c.CodePage);
        EXPECT_EQ(Hex(codePage.ToUtf16(c.Bytes)), Hex(c.Utf16));
        EXPECT_EQ(codePage.ToUtf8(c.Bytes), c.Utf8);
        // Into a buffer as long as the bytes, which is always enough.
        std::u16string buffer(c.Bytes.size(), u'?');
        buffer.resize(codePage.ToUtf16(c.Bytes, buffer));
        EXPECT_EQ(Hex(buffer), Hex(c.Utf16));
        if (!c.Bytes.empty()) {
            std::u16string shorter(c.Bytes.size() - 1, u'?');
            EXPECT_THROW(codePage.ToUtf16(c.Bytes, shorter), std::length_error);
        }

        // One decoder for every split: the last piece readies it for the next text.
        TCodePageDecoder decoder(codePage);
        for (const std::vector<std::size_t>& sizes : SplitsOf(c.Bytes.size())) {
            std::u16string utf16;
            std::string utf8;
            for (const bool toUtf8 : {false, true}) {
                std::size_t at = 0;
                for (std::size_t i = 0; i < sizes.size(); ++i) {
                    const std::string_view piece = c.Bytes.substr(at, sizes[i]);
                    const bool last = i + 1 == sizes.size();
                    if (toUtf8) {
                        utf8 += decoder.ToUtf8(piece, last);
                    } else {
                        utf16 += decoder.ToUtf16(piece, last);
                    }
                    at += sizes[i];
                }
            }
            if (Hex(utf16) != Hex(c.Utf16) || utf8 != c.Utf8) {
                ADD_FAILURE() << "split " << testing::PrintToString(sizes) << " gives "
                              << Hex(utf16) << "/ " << testing::PrintToString(utf8);
            }
        }
    }
}

TEST(CodePage, KindsAndUnsupportedNumbers) {
    for (const int number : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        EXPECT_TRUE(TCodePage(number).IsSingleByte()) << number;
    }
    for (const int number : {932, 936, 949, 950, 65001}) {
        EXPECT_FALSE(TCodePage(number).IsSingleByte()) << number;
    }
    for (const int number : {0, -1252, 12345, 99999}) {
        SCOPED_TRACE(number);
        try {
            TCodePage codePage(number);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(),
                         ("Code page " + std::to_string(number) + " is not supported").c_str());
        }
    }
}

TEST(CodePage, LocaleLanguagePicksTheAnsiCodePage) {
    const struct {
        const char* Locale;
        int Expected;
    } cases[] = {
        {"", 1252},
        {"C", 1252},
        {"POSIX", 1252},
        {"C.UTF-8", 1252},
        {"en_US.UTF-8", 1252},
        {"de_DE@euro", 1252},
        {"fr_FR", 1252},
        {"nb_NO.UTF-8", 1252},
        {"xx_YY", 1252},
        {"ru_RU.UTF-8", 1251},
        {"uk_UA", 1251},
        {"sr_RS", 1251},
        {"sr_RS@latin", 1250},
        {"bg", 1251},
        {"RU_ru", 1251},
        {"pl_PL.UTF-8", 1250},
        {"cs_CZ", 1250},
        {"hu_HU", 1250},
        {"el_GR.UTF-8", 1253},
        {"tr_TR", 1254},
        {"az_AZ", 1254},
        {"uz_UZ", 1254},
        {"uz_UZ@cyrillic", 1251},
        {"he_IL", 1255},
        {"ar_EG.UTF-8", 1256},
        {"fa_IR", 1256},
        {"ur_PK", 1256},
        {"et_EE", 1257},
        {"lv_LV", 1257},
        {"lt_LT", 1257},
        {"vi_VN", 1258},
        {"th_TH.UTF-8", 874},
        {"ja_JP.eucJP", 932},
        {"zh_CN.GB18030", 936},
        {"zh_SG", 936},
        {"zh", 936},
        {"zh_TW.Big5", 950},
        {"zh_HK.UTF-8", 950},
        {"ko_KR.EUC-KR", 949},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiCodePageForLocale(c.Locale), c.Expected) << c.Locale;
    }
}

class TEnvVar {
public:
    TEnvVar(const char* Name, const char* Value) : fName(Name) {
        if (const char* old = std::getenv(Name)) {
            fOld = old;
        }
        Value ? test::SetEnvironment(Name, Value) : test::UnsetEnvironment(Name);
    }
    ~TEnvVar() {
        fOld ? test::SetEnvironment(fName, fOld->c_str()) : test::UnsetEnvironment(fName);
    }
    TEnvVar(const TEnvVar&) = delete;
    TEnvVar& operator=(const TEnvVar&) = delete;

private:
    const char* fName;
    std::optional<std::string> fOld;
};

TEST(CodePage, LocaleVariablesAndTheSettingDecide) {
    const struct {
        const char* All;
        const char* Ctype;
        const char* Lang;
        int Expected;
    } cases[] = {
        {"el_GR", "ru_RU", "ja_JP", 1253}, {"", "ru_RU", "ja_JP", 1251},
        {nullptr, nullptr, "ja_JP", 932},  {nullptr, "", "pl_PL", 1250},
        {nullptr, nullptr, nullptr, 1252},
    };
    test::TTempDir dir;
    testing_seam::SetSettingsSearchPaths({dir.Path() / "none.conf"});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.All ? c.All : "-") << " " << (c.Ctype ? c.Ctype : "-")
                                        << " " << (c.Lang ? c.Lang : "-"));
        const TEnvVar all("LC_ALL", c.All);
        const TEnvVar ctype("LC_CTYPE", c.Ctype);
        const TEnvVar lang("LANG", c.Lang);
        EXPECT_EQ(LocaleAnsiCodePage(), c.Expected);
#ifdef _WIN32
        // Windows has an ANSI code page of its own, whatever the variables say.
        EXPECT_EQ(AnsiCodePage(), static_cast<int>(::GetACP()));
#else
        EXPECT_EQ(AnsiCodePage(), c.Expected);
#endif
    }
    // [Display] CodePage overrides the locale.
    const TEnvVar all("LC_ALL", "ru_RU.UTF-8");
    testing_seam::SetSettingsSearchPaths(
        {dir.Write("vortelle.conf", "[Display]\nCodePage=1250\n")});
    EXPECT_EQ(AnsiCodePage(), 1250);
    testing_seam::ClearSettingsSearchPaths();
}

#ifdef _WIN32
// Without a setting the system's ANSI code page is used. The suite runs this
// once more with the code page it expects in VORTELLE_EXPECTED_ACP (wine takes
// it from the locale: LC_ALL=ru_RU.UTF-8 gives 1251).
TEST(CodePage, WindowsAnsiCodePageIsTheSystems) {
    test::TTempDir dir;
    testing_seam::SetSettingsSearchPaths({dir.Path() / "none.conf"});
    EXPECT_EQ(AnsiCodePage(), static_cast<int>(::GetACP()));
    if (const char* expected = std::getenv("VORTELLE_EXPECTED_ACP")) {
        EXPECT_EQ(AnsiCodePage(), std::atoi(expected));
        // The system's own conversion and ours agree on that page.
        const TCodePage page(AnsiCodePage());
        EXPECT_EQ(page.ToUtf8(std::string_view("\xCF\xF0\xE8\xE2\xE5\xF2")),
                  "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    }
    testing_seam::ClearSettingsSearchPaths();
}
#endif

} // namespace
} // namespace vortelle
