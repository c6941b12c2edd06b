// The matchers on the raw bytes of single-byte code pages against the same
// matchers on the shown text: for a table of patterns and needles over texts
// with every kind of line break (CR, LF, CR LF, LF CR), NULs and bytes from
// 0x80 up, in 1252, 1251 and 866, the byte matcher must find exactly the
// text matcher's matches, in a walk, from every start and back from every
// end; and a pattern or code page it cannot match as the text does must give
// no byte matcher at all.

#include "logcore/LogText.h"
#include "logcore/TextMatcher.h"
#include "sysutil/CodePage.h"
#if defined(VORTELLE_HAS_REGEX)
#include "logcore/RegexMatcher.h"
#endif

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vortelle {
namespace {

using TSpans = std::vector<TTextSpan>;

// Bytes and the text the viewer shows of them, with the unit each byte
// offset stands at (none between the CR and the LF of a pair).
struct TShown {
    std::u16string Text;
    std::vector<std::optional<std::size_t>> Unit;

    TShown(const TCodePage& CodePage, std::string_view Bytes) {
        Text = CodePage.ToUtf16(Bytes);
        MendMemoText(Text);
        std::size_t unit = 0;
        for (std::size_t i = 0; i <= Bytes.size(); ++i) {
            const bool insidePair =
                i > 0 && Bytes[i - 1] == '\r' && i < Bytes.size() && Bytes[i] == '\n';
            Unit.push_back(insidePair ? std::nullopt : std::optional<std::size_t>(unit));
            unit += insidePair ? 0 : 1;
        }
    }

    std::optional<TTextSpan> InText(const std::optional<TTextSpan>& Match) const {
        if (!Match) {
            return std::nullopt;
        }
        const auto first = Unit.at(Match->First);
        const auto last = Unit.at(Match->Last);
        EXPECT_TRUE(first && last) << "a match starts or ends inside CR LF";
        return TTextSpan{first.value_or(0), last.value_or(0)};
    }
};

std::string Describe(const std::optional<TTextSpan>& Span) {
    return Span ? std::to_string(Span->First) + ".." + std::to_string(Span->Last) : "none";
}

TSpans WalkText(const TTextMatcher& Matcher, std::u16string_view Text) {
    TSpans spans;
    Matcher.ForEachMatch(Text, {0, Text.size(), Text.size()}, [&](const TTextSpan& Match) {
        spans.push_back(Match);
        return Match.Last;
    });
    return spans;
}

TSpans WalkBytes(const TByteMatcher& Matcher, std::span<const std::uint8_t> Bytes,
                 const TShown& Shown) {
    TSpans spans;
    Matcher.ForEachMatch(Bytes, {0, Bytes.size(), Bytes.size()}, [&](const TTextSpan& Match) {
        spans.push_back(*Shown.InText(Match));
        return Match.Last;
    });
    return spans;
}

// Lines of letters of both scripts, digits, spaces, tabs, NULs and bytes
// from 0x80 up, ended by every kind of line break, and empty lines between.
using namespace std::string_view_literals;
const std::string_view kTexts[] = {
    "ERROR x timeout=1234\r\nerror: timeout=99 \r\rERROR timeout=00001\n\rcat"sv,
    "cat Cat\tcatx xcat\r\n\r\n_cat cat_ 7cat\n\ncat\0cat \xe9"
    "cat\xc9 cat\xa0"
    "cat\xb5 \xe9"
    "cat."sv,
    "\r\n\xe9\xc9\xe0\xc0\xff\x80\x81\x98\x9d\xa0\xb9\xd7\xf7\r\0\0\n\xe4\xc4 z\x7f\x01"sv,
    "a\r\n\r\nb\n\r\nc\r\r\nd \r\n\n\r\n"sv,
    "\0"sv,
    ""sv,
    "catcatx cat\xe9"
    "cat cat\0catcat\x98"
    " catcat\x80"
    "cat\xa0"
    "catcat."sv,
};

struct TPattern {
    const char16_t* What;
    bool Regex;
    bool MatchCase;
    bool WholeWord;
    // Every byte matcher for it gives no byte matcher.
    bool FallsBack;
};

const TPattern kPatterns[] = {
    {u"cat", false, false, false, false},
    {u"cat", false, true, true, false},
    {u"\u00e9", false, false, false, false},
    {u"\u00e9cat", false, false, true, false},
    {u"\u2400", false, true, false, false},
#if defined(VORTELLE_HAS_REGEX)
    {u"cat", true, false, false, false},
    {u"[a-z]+", true, true, false, false},
    {u"\\w+", true, false, true, false},
    {u".", true, true, false, false},
    {u".", true, true, true, false},
    {u"[^a-z ]+", true, false, false, false},
    {u"\\W+|\\S\\s", true, true, false, false},
    {u"^.|.$|^$", true, true, false, false},
    {u"^\\w*$", true, false, false, false},
    {u"(?s).+", true, true, false, false},
    {u"\\A.|.\\z", true, true, false, false},
    {u"\\bcat\\b|\\Bat", true, false, false, false},
    {u"x|[0-9]{4,}|ca(t|x)$", true, true, false, false},
    {u"cat|catcat", true, false, true, false},
    {u"(cat)+?|\\.", true, true, true, false},
    {u"ERROR .*timeout=[0-9]{4,}", true, false, false, false},
    {u"(?i)CAT", true, true, false, false},
    {u"[[:cntrl:]]|[[:^ascii:]]+|\\t", true, true, false, false},
    {u"\\Qca\\E.|\\n|\\r", true, true, false, false},
    {u"\\x41", true, false, false, true},
    {u"\\pL+", true, false, false, true},
    {u"\\101", true, false, false, true},
    {u"\\C", true, false, false, true},
    {u"\u00e9", true, false, false, true},
#endif
};

std::unique_ptr<TTextMatcher> Make(const TPattern& Pattern) {
#if defined(VORTELLE_HAS_REGEX)
    return MakeTextMatcher({Pattern.What, Pattern.MatchCase, Pattern.WholeWord, Pattern.Regex});
#else
    return MakeNeedleMatcher(Pattern.What, Pattern.MatchCase, Pattern.WholeWord);
#endif
}

TEST(ByteMatcherTest, MatchesTheBytesAsTheTextMatcherMatchesTheShownText) {
    for (const TPattern& pattern : kPatterns) {
        const std::unique_ptr<TTextMatcher> matcher = Make(pattern);
        std::string name = std::string(pattern.Regex ? "regex" : "needle") + " \"";
        for (const char16_t unit : std::u16string_view(pattern.What)) {
            name += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : "\\u";
        }
        name += "\"";
        bool matchedSomewhere = false;
        for (const int number : {1252, 1251, 866}) {
            const TCodePage codePage(number);
            const std::shared_ptr<const TByteMatcher> bytes = matcher->ForSingleByte(codePage);
            SCOPED_TRACE(name + (pattern.MatchCase ? " case" : "") +
                         (pattern.WholeWord ? " word" : "") + " in " + std::to_string(number));
            ASSERT_EQ(bytes == nullptr, pattern.FallsBack);
            if (!bytes) {
                continue;
            }
            for (const std::string_view& raw : kTexts) {
                const std::span<const std::uint8_t> span(
                    reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
                const TShown shown(codePage, raw);
                const std::u16string_view text = shown.Text;
                SCOPED_TRACE("text #" + std::to_string(&raw - kTexts));
                const TSpans walked = WalkText(*matcher, text);
                matchedSomewhere = matchedSomewhere || !walked.empty();
                EXPECT_EQ(WalkBytes(*bytes, span, shown), walked);
                // From every start to the end, and from the start back from
                // every end (each a place in the text too).
                for (std::size_t at = 0; at <= raw.size(); ++at) {
                    const std::optional<std::size_t> unit = shown.Unit[at];
                    if (!unit) {
                        continue;
                    }
                    const auto first = bytes->FindFirst(span, {at, raw.size(), raw.size()});
                    const auto textFirst =
                        matcher->FindFirst(text, {*unit, text.size(), text.size()});
                    EXPECT_EQ(Describe(shown.InText(first)), Describe(textFirst)) << "from " << at;
                    const auto last = bytes->FindLast(span, {0, at, at});
                    const auto textLast = matcher->FindLast(text, {0, *unit, *unit});
                    EXPECT_EQ(Describe(shown.InText(last)), Describe(textLast)) << "to " << at;
                }
            }
        }
        EXPECT_TRUE(matchedSomewhere || pattern.FallsBack)
            << name << " matches nowhere and compares nothing";
    }
}

// A code page that does not keep ASCII in place (EBCDIC) gives no byte
// matcher for a regular expression, which reads ASCII as it is.
#if defined(VORTELLE_HAS_REGEX)
TEST(ByteMatcherTest, ACodePageThatMovesASCIIFallsBackToTheText) {
    const TCodePage ebcdic(500);
    ASSERT_TRUE(ebcdic.IsSingleByte());
    EXPECT_EQ(MakeRegexMatcher(u"cat", false, false)->ForSingleByte(ebcdic), nullptr);
    EXPECT_NE(MakeNeedleMatcher(u"cat", false, false)->ForSingleByte(ebcdic), nullptr);
}
#endif

} // namespace
} // namespace vortelle
