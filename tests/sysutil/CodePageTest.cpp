#include "sysutil/CodePage.h"

#include "crypto/CryptBase.h"
#include "sysutil/Settings.h"
#include "tests/sysutil/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vortelle {
namespace {

std::string Hex(const std::u16string& Text) {
    std::string out;
    char buffer[8];
    for (const char16_t unit : Text) {
        std::snprintf(buffer, sizeof(buffer), "%04X ", static_cast<unsigned>(unit));
        out += buffer;
    }
    return out;
}

std::u16string Utf16(const TCodePage& CodePage, std::string_view Bytes) {
    return CodePage.ToUtf16(Bytes.data(), Bytes.size()).toStdU16String();
}

std::string Utf8Of(const std::u16string& Text) {
    return QString::fromStdU16String(Text).toStdString();
}

// Characters from Microsoft's code page tables (unicode.org
// Public/MAPPINGS/VENDORS/MICSFT/WINDOWS/CP*.TXT).
TEST(CodePage, ConvertsKnownCharacters) {
    const struct {
        int CodePage;
        std::string_view Bytes;
        std::u16string Expected;
    } cases[] = {
        {1252, "Caf\xE9 \x80 \x9F \xDF", u"Caf\u00E9 \u20AC \u0178 \u00DF"},
        {1251, "\xC0\xE1\xFF \xA8", u"\u0410\u0431\u044F \u0401"},
        {1250, "\xB9\x8A\xE8\xF8", u"\u0105\u0160\u010D\u0159"},
        {1253, "\xC1\xE2\xA2", u"\u0391\u03B2\u0386"},
        {1254, "\xF0\xDD\xFE", u"\u011F\u0130\u015F"},
        {1255, "\xE0\xE1\xA4", u"\u05D0\u05D1\u20AA"},
        {1256, "\xC7\xE1", u"\u0627\u0644"},
        {1257, "\xC0\xE0", u"\u0104\u0105"},
        {1258, "\xC3\xD0", u"\u0102\u0110"},
        {874, "\xA1\xE0", u"\u0E01\u0E40"},
        {932, "\x82\xA0\x93\xFA\x96\x7B A \xB1", u"\u3042\u65E5\u672C A \uFF71"},
        {936, "\xC4\xE3\xBA\xC3", u"\u4F60\u597D"},
        {949, "\xB0\xA1\xC7\xD1", u"\uAC00\uD55C"},
        {950, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CodePage);
        const TCodePage codePage(c.CodePage);
        EXPECT_EQ(codePage.Number(), c.CodePage);
        EXPECT_EQ(Hex(Utf16(codePage, c.Bytes)), Hex(c.Expected));
        EXPECT_EQ(codePage.ToUtf8(c.Bytes.data(), c.Bytes.size()), Utf8Of(c.Expected));
    }
}

TEST(CodePage, UndefinedBytesNulAndInvalidSequences) {
    const struct {
        int CodePage;
        std::string_view Bytes;
        std::u16string Expected;
    } cases[] = {
        // Windows maps 1252's five undefined bytes to the same code points.
        {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
        {1253,
         "a\xAA"
         "b",
         u"a\uFFFDb"},
        {874, "\xDB", u"\uFFFD"},
        {1252, std::string_view("a\0b", 3), std::u16string(u"a\0b", 3)},
        {932, std::string_view("\x82\xA0\0\x82\xA0", 5), std::u16string(u"\u3042\0\u3042", 3)},
        // A bad trail byte costs only the lead byte; conversion goes on.
        {932, "\x82\x20\x82\xA0", u"\uFFFD \u3042"},
        {932, "x\x82", u"x\uFFFD"}, // incomplete at the end
        {932,
         "\xFF"
         "a",
         u"\uFFFDa"},
        {65001, "a\xC3(\xE2\x82\xAC\xE2\x82", u"a\uFFFD(\u20AC\uFFFD"},
        {1252, "", u""},
        {932, "", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.CodePage << " " << testing::PrintToString(std::string(c.Bytes)));
        const TCodePage codePage(c.CodePage);
        EXPECT_EQ(Hex(Utf16(codePage, c.Bytes)), Hex(c.Expected));
        EXPECT_EQ(codePage.ToUtf8(c.Bytes.data(), c.Bytes.size()), Utf8Of(c.Expected));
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

// Feeding the bytes in pieces must give what one conversion gives, whatever
// the split: every cut in two, and runs of equal small pieces.
TEST(CodePageDecoder, AnySplitGivesTheWholeResult) {
    const struct {
        int CodePage;
        std::string Bytes;
    } cases[] = {
        {1252, "Caf\xE9 \x80\x81 na\xEFve\r\n\0end"},
        {932, std::string("\x82\xA0\x93\xFA\x96\x7B A \xB1\x82\x20\x82\xA0\0\xFF"
                          "x\x82",
                          18)},
        {65001, "a\xF0\x9F\x98\x80 \xC3\xA9\xE2\x82\xAC\xC3(\xE2\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CodePage);
        const TCodePage codePage(c.CodePage);
        const std::u16string whole = Utf16(codePage, c.Bytes);
        const std::string whole8 = codePage.ToUtf8(c.Bytes.data(), c.Bytes.size());
        EXPECT_EQ(whole8, Utf8Of(whole));

        std::vector<std::vector<std::size_t>> splits;
        for (std::size_t cut = 0; cut <= c.Bytes.size(); ++cut) {
            splits.push_back({cut, c.Bytes.size() - cut});
        }
        for (const std::size_t piece : {1u, 2u, 3u, 5u}) {
            std::vector<std::size_t> sizes;
            for (std::size_t at = 0; at < c.Bytes.size(); at += piece) {
                sizes.push_back(std::min(piece, c.Bytes.size() - at));
            }
            sizes.push_back(0); // an empty last piece
            splits.push_back(sizes);
        }
        // One decoder for all splits: Last readies it for the next text.
        TCodePageDecoder decoder(codePage);
        for (const auto& sizes : splits) {
            SCOPED_TRACE(testing::PrintToString(sizes));
            std::u16string pieces;
            std::string pieces8;
            std::size_t at = 0;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                const bool last = i + 1 == sizes.size();
                pieces += decoder.ToUtf16(c.Bytes.data() + at, sizes[i], last).toStdU16String();
                at += sizes[i];
            }
            at = 0;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                pieces8 += decoder.ToUtf8(c.Bytes.data() + at, sizes[i], i + 1 == sizes.size());
                at += sizes[i];
            }
            EXPECT_EQ(Hex(pieces), Hex(whole));
            EXPECT_EQ(pieces8, whole8);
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
        Value ? ::setenv(Name, Value, 1) : ::unsetenv(Name);
    }
    ~TEnvVar() { fOld ? ::setenv(fName, fOld->c_str(), 1) : ::unsetenv(fName); }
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
        EXPECT_EQ(AnsiCodePage(), c.Expected);
    }
    // [Display] CodePage overrides the locale.
    const TEnvVar all("LC_ALL", "ru_RU.UTF-8");
    testing_seam::SetSettingsSearchPaths(
        {dir.Write("vortelle.conf", "[Display]\nCodePage=1250\n")});
    EXPECT_EQ(AnsiCodePage(), 1250);
    testing_seam::ClearSettingsSearchPaths();
}

} // namespace
} // namespace vortelle
