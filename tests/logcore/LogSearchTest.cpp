// Find in the large-log view's document against the memo's own find: every
// match the search walks through, forward and backward, must be the one the
// memo finds line by line (FindText on each line; tests/app holds it to Qt's
// find) in the text ReadLogText gives, and the paragraphs the view lays out
// must run together into that text. Chunk and segment sizes are made tiny,
// so matches and multi-byte characters meet chunk seams and cuts of long
// lines everywhere.

#include "logcore/LogSearch.h"
#include "logcore/LogDocument.h"
#include "logcore/LogIndexer.h"
#include "logcore/LogText.h"
#include "logcore/TextFind.h"
#include "logcore/TextMatcher.h"
#if defined(VORTELLE_HAS_REGEX)
#include "logcore/RegexMatcher.h"
#endif
#include "sysutil/CodePage.h"
#include "tests/logcore/LogFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;

// Text for a failure message: printable ASCII as it is, other units by number.
std::string Printable(std::u16string_view Text) {
    std::string out;
    for (const char16_t unit : Text) {
        out += unit >= 0x20 && unit < 0x7F ? std::string(1, static_cast<char>(unit))
                                           : "\\u" + std::to_string(unit);
    }
    return out;
}

// UTF-8 as UTF-16.
std::u16string Utf16(std::string_view Utf8) {
    return TCodePage(65001).ToUtf16(Utf8);
}

template <class TJob> void WaitFinished(const TJob& Job) {
    while (!Job.Finished()) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// The log's text as the view lays it out, and where each paragraph starts in
// it, so a place (paragraph, column) becomes an index into the memo's text.
struct TViewText {
    std::u16string Text;
    std::map<std::uint64_t, std::ptrdiff_t> Starts;
    std::vector<TParagraph> Paragraphs;

    std::ptrdiff_t At(const TTextPos& Pos) const {
        const auto found = Starts.find(Pos.Paragraph);
        EXPECT_NE(found, Starts.end()) << "no paragraph starts at " << Pos.Paragraph;
        return found == Starts.end() ? -1 : found->second + Pos.Column;
    }
};

TViewText ReadViewText(const TLogDocument& Document) {
    TViewText view;
    for (std::uint64_t at = 0;;) {
        TParagraph paragraph = Document.ReadParagraph(at);
        view.Starts[at] = static_cast<std::ptrdiff_t>(view.Text.size());
        view.Text += paragraph.Text;
        if (paragraph.EndsWithBreak()) {
            view.Text += u'\n';
        }
        const bool last = paragraph.Last;
        const std::uint64_t next = paragraph.Next;
        view.Paragraphs.push_back(std::move(paragraph));
        if (last || next <= at) {
            EXPECT_TRUE(last) << "the paragraph at " << at << " does not move on";
            return view;
        }
        at = next;
    }
}

// The starts of the matches of Needle in Text, line by line: forward each
// search begins where the match before ended, backward each takes the last
// match that ends where the match before started.
std::vector<std::ptrdiff_t> MemoMatches(std::u16string_view Text, std::u16string_view Needle,
                                        bool MatchCase, bool Backward) {
    std::vector<std::pair<std::size_t, std::u16string_view>> lines;
    for (std::size_t lineStart = 0;;) {
        const std::size_t lf = Text.find(u'\n', lineStart);
        lines.emplace_back(lineStart, Text.substr(lineStart, lf == npos ? npos : lf - lineStart));
        if (lf == npos) {
            break;
        }
        lineStart = lf + 1;
    }
    const std::size_t length = Needle.size();
    std::vector<std::ptrdiff_t> starts;
    if (!Backward) {
        for (const auto& [start, line] : lines) {
            for (std::size_t at = FindText(line, Needle, 0, MatchCase); at != npos;
                 at = FindText(line, Needle, at + length, MatchCase)) {
                starts.push_back(static_cast<std::ptrdiff_t>(start + at));
            }
        }
        return starts;
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        for (std::size_t end = line->second.size(); end >= length;) {
            const std::size_t at = FindLastText(line->second, Needle, end - length, MatchCase);
            if (at == npos) {
                break;
            }
            starts.push_back(static_cast<std::ptrdiff_t>(line->first + at));
            end = at;
        }
    }
    return starts;
}

// The same walk with TLogSearch from the start or the end of the log, each
// search starting from the match before as the view starts it.
std::vector<std::ptrdiff_t> SearchMatches(const std::shared_ptr<const TLogDocument>& Document,
                                          const TViewText& View, const std::u16string& Needle,
                                          bool MatchCase, bool Backward, std::uint64_t ChunkBytes,
                                          std::shared_ptr<const TTextMatcher> Matcher = nullptr,
                                          std::vector<std::ptrdiff_t>* Ends = nullptr) {
    TFindRequest request;
    request.Needle = Needle;
    request.Matcher = Matcher;
    request.MatchCase = MatchCase;
    request.Backward = Backward;
    const auto from = [&](const TTextPos& Pos) {
        request.From = Pos;
        const TParagraph paragraph = Document->ReadParagraph(Pos.Paragraph);
        request.FromTail = static_cast<std::ptrdiff_t>(paragraph.Text.size()) - Pos.Column +
                           (paragraph.EndsWithBreak() ? 1 : 0);
        request.FromEnd = paragraph.Next;
    };
    const TParagraph& last = View.Paragraphs.back();
    from(Backward ? TTextPos{last.Start, static_cast<std::ptrdiff_t>(last.Text.size())}
                  : TTextPos{0, 0});
    std::vector<std::ptrdiff_t> starts;
    for (;;) {
        const TLogSearch search(Document, request, ChunkBytes);
        WaitFinished(search);
        if (search.Error()) {
            ADD_FAILURE() << "the search failed";
            return starts;
        }
        const auto match = search.Match();
        if (!match) {
            return starts;
        }
        const std::ptrdiff_t first = View.At(match->first);
        const std::ptrdiff_t second = View.At(match->second);
        if (Ends != nullptr) {
            Ends->push_back(second);
        } else {
            EXPECT_EQ(second - first, static_cast<std::ptrdiff_t>(Needle.size()))
                << "match at " << first;
        }
        // Each match lies beyond the one before: otherwise the walk would not end.
        if (!starts.empty() && (Backward ? first >= starts.back() : first <= starts.back())) {
            ADD_FAILURE() << "the walk turned back at " << first;
            return starts;
        }
        starts.push_back(first);
        from(Backward ? match->first : match->second);
    }
}

// The matches of Matcher in Text line by line, walked as MemoMatches walks:
// their starts, and their ends in Ends.
std::vector<std::ptrdiff_t> LineMatches(std::u16string_view Text, const TTextMatcher& Matcher,
                                        bool Backward, std::vector<std::ptrdiff_t>& Ends) {
    std::vector<std::pair<std::size_t, std::u16string_view>> lines;
    for (std::size_t lineStart = 0;;) {
        const std::size_t lf = Text.find(u'\n', lineStart);
        lines.emplace_back(lineStart, Text.substr(lineStart, lf == npos ? npos : lf - lineStart));
        if (lf == npos) {
            break;
        }
        lineStart = lf + 1;
    }
    if (Backward) {
        std::reverse(lines.begin(), lines.end());
    }
    std::vector<std::ptrdiff_t> starts;
    for (const auto& [start, line] : lines) {
        const std::size_t size = line.size();
        for (TMatchWindow window{0, size, size};;) {
            const auto match =
                Backward ? Matcher.FindLast(line, window) : Matcher.FindFirst(line, window);
            if (!match) {
                break;
            }
            starts.push_back(static_cast<std::ptrdiff_t>(start + match->First));
            Ends.push_back(static_cast<std::ptrdiff_t>(start + match->Last));
            (Backward ? window.To : window.From) = Backward ? match->First : match->Last;
            window.StartBefore = std::min(window.StartBefore, window.To);
        }
    }
    return starts;
}

// Logs written encrypted into a folder of their own.
class LogSearchTest : public ::testing::Test {
protected:
    // Writes Plain as a new log, and opens it as the view does; Memo() is
    // then the memo's text of it.
    std::shared_ptr<const TLogDocument> Open(const ByteString& Plain, int CodePage,
                                             std::uint64_t SegmentBytes) {
        auto document = test::OpenLog(fFolder.WriteLog(Plain), CodePage, SegmentBytes);
        fMemo = *ReadLogText(*document, std::size_t{1} << 30);
        return document;
    }
    const std::u16string& Memo() const { return fMemo; }

private:
    test::TLogFolder fFolder;
    std::u16string fMemo;
};

// Characters of a code page to write logs of: letters in both cases, other
// characters, and bytes the code page does not decode (a lead byte alone, a
// UTF-8 sequence cut short).
struct TScript {
    int CodePage;
    std::vector<std::string> Letters;
    std::vector<std::string> Others;
    std::vector<std::string> Junk;
    // Double-byte code pages find a character start from a byte below 0x40
    // in the segment before a cut: lines here hold one at least every 5
    // characters, as text does.
    bool SpacedOut;
};

const TScript kScripts[] = {
    {1252, {"a", "A", "b", "B", "\xe9", "\xc9"}, {"\xdf", "\x80", "z"}, {"\x81", "\x9d"}, false},
    // Cyrillic a and be in both cases, the numero sign, Serbian dje; 0x98 is
    // undefined.
    {1251,
     {"a", "A", "b", "B", "\xe0", "\xc0", "\xe1", "\xc1"},
     {"\xb9", "\x80", "z"},
     {"\x98"},
     false},
    // Shift-JIS: fullwidth A and a, hiragana a, katakana a (its second byte
    // is "A") and small ya (both bytes 0x83), a kanji, halfwidth katakana.
    {932,
     {"a", "A", "b", "B", "\x82\x60", "\x82\x81"},
     {"\x82\xa0", "\x83\x41", "\x83\x83", "\x88\x9f", "\xb1"},
     {"\x83", "\xfd"},
     true},
    // GBK: fullwidth A and a, two hanzi, two with a second byte of "@" and "a".
    {936,
     {"a", "A", "b", "B", "\xa3\xc1", "\xa3\xe1"},
     {"\xc4\xe3", "\xba\xc3", "\x81\x40", "\x81\x61"},
     {"\x81", "\xff"},
     true},
    // Unified Hangul Code: fullwidth A and a, two syllables, one with a second byte of "A".
    {949,
     {"a", "A", "b", "B", "\xa3\xc1", "\xa3\xe1"},
     {"\xb0\xa1", "\xc7\xd1", "\x81\x41"},
     {"\xc7", "\xff"},
     true},
    // Big5: fullwidth A and a, two hanzi, one with a second byte of "@".
    {950,
     {"a", "A", "b", "B", "\xa2\xcf", "\xa2\xe9"},
     {"\xa4\xa4", "\xa4\xe5", "\xa4\x40"},
     {"\xa4", "\x80"},
     true},
    {65001,
     {"a", "A", "b", "B", "\xc3\xa9", "\xc3\x89", "\xd0\xb6", "\xd0\x96"},
     {"\xc3\x9f", "\xe6\x97\xa5", "\xf0\x9f\x98\x80"},
     {"\x80", "\xe6\x97", "\xf0\x9f\x98"},
     false},
};

// Lines short and long (several segments), of letters in random case, other
// characters, spaces, digits and now and then a NUL or an undecodable byte,
// ended by CR LF, LF or CR (LF CR where one ends in LF and the next is CR).
ByteString RandomLog(std::mt19937& Random, const TScript& Script) {
    const auto pick = [&](const std::vector<std::string>& From) {
        return From[Random() % From.size()];
    };
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    ByteString log;
    const int lines = 10 + static_cast<int>(Random() % 6);
    for (int line = 0; line < lines; ++line) {
        const int length = static_cast<int>(Random() % 3 == 0 ? 40 + Random() % 100 : Random() % 8);
        int sinceSpace = 0;
        for (int i = 0; i < length; ++i) {
            const unsigned roll = Random() % 100;
            if (roll < 12 || (Script.SpacedOut && sinceSpace == 5)) {
                log += roll % 2 == 0 ? " " : "7";
                sinceSpace = 0;
                continue;
            }
            ++sinceSpace;
            log += roll < 65   ? pick(Script.Letters)
                   : roll < 90 ? pick(Script.Others)
                   : roll < 94 ? std::string(1, '\0')
                               : pick(Script.Junk);
        }
        if (line + 1 < lines || Random() % 2 == 0) {
            log += breaks[Random() % 3];
        }
    }
    return log;
}

// The upper and lower case of the script's letters (listed in pairs), as
// the code page shows them.
std::vector<std::pair<char16_t, char16_t>> CasePairs(const TScript& Script) {
    const TCodePage codePage(Script.CodePage);
    std::vector<std::pair<char16_t, char16_t>> pairs;
    for (std::size_t i = 0; i + 1 < Script.Letters.size(); i += 2) {
        const std::u16string lower = codePage.ToUtf16(Script.Letters[i]);
        const std::u16string upper = codePage.ToUtf16(Script.Letters[i + 1]);
        if (lower.size() == 1 && upper.size() == 1) {
            pairs.emplace_back(lower[0], upper[0]);
        }
    }
    return pairs;
}

// A needle taken from a line of Text, Length units long (less where the line
// is shorter), whole characters only, in its own case or with every letter
// of CasePairs in upper or in lower case.
std::u16string NeedleFrom(std::mt19937& Random, std::u16string_view Text, std::size_t Length,
                          const std::vector<std::pair<char16_t, char16_t>>& CasePairs) {
    std::vector<std::u16string_view> lines;
    for (std::size_t at = 0; at <= Text.size();) {
        const std::size_t lf = std::min(Text.find(u'\n', at), Text.size());
        if (lf > at) {
            lines.push_back(Text.substr(at, lf - at));
        }
        at = lf + 1;
    }
    if (lines.empty()) {
        return u"a";
    }
    // Prefer the longest of a few lines, so long needles fit.
    std::u16string_view line = lines[Random() % lines.size()];
    for (int i = 0; i < 3; ++i) {
        const std::u16string_view other = lines[Random() % lines.size()];
        line = other.size() > line.size() ? other : line;
    }
    const auto isLow = [](char16_t Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; };
    std::size_t start = Random() % line.size();
    start -= start > 0 && isLow(line[start]) ? 1 : 0;
    std::size_t end = std::min(line.size(), start + Length);
    end += end < line.size() && isLow(line[end]) ? 1 : 0;
    std::u16string needle(line.substr(start, end - start));
    const unsigned caseChange = Random() % 3;
    for (char16_t& unit : needle) {
        for (const auto& [lower, upper] : CasePairs) {
            if (caseChange == 0 && unit == lower) {
                unit = upper;
            } else if (caseChange == 1 && unit == upper) {
                unit = lower;
            }
        }
    }
    return needle;
}

TEST_F(LogSearchTest, EveryMatchWalkedEitherWayIsTheMemosInEveryCodePage) {
    std::mt19937 random(20260611);
    struct TSizes {
        std::uint64_t Segment;
        std::uint64_t Chunk;
    };
    const TSizes sizes[] = {{16, 64}, {32, 100}};
    for (const TScript& script : kScripts) {
        const auto casePairs = CasePairs(script);
        for (const TSizes& size : sizes) {
            const ByteString plain = RandomLog(random, script);
            SCOPED_TRACE("code page " + std::to_string(script.CodePage) + ", segment " +
                         std::to_string(size.Segment) + ", chunk " + std::to_string(size.Chunk));
            const auto document = Open(plain, script.CodePage, size.Segment);
            const TViewText view = ReadViewText(*document);
            ASSERT_EQ(view.Text, Memo());
            ASSERT_TRUE(std::count_if(
                            view.Paragraphs.begin(), view.Paragraphs.end(),
                            [](const TParagraph& P) { return !P.Last && !P.EndsWithBreak(); }) >= 5)
                << "too few cuts to be worth testing";

            const TLogIndexer indexer(document, size.Chunk);
            WaitFinished(indexer);
            EXPECT_EQ(indexer.ParagraphCount(), view.Paragraphs.size());

            for (const std::size_t length : {1, 2, 3, 16}) {
                const std::u16string needle = NeedleFrom(random, Memo(), length, casePairs);
                for (const bool matchCase : {true, false}) {
                    for (const bool backward : {false, true}) {
                        SCOPED_TRACE("needle \"" + Printable(needle) + "\"" +
                                     (matchCase ? ", match case" : "") +
                                     (backward ? ", backward" : ", forward"));
                        EXPECT_EQ(
                            SearchMatches(document, view, needle, matchCase, backward, size.Chunk),
                            MemoMatches(Memo(), needle, matchCase, backward));
                    }
                }
            }
        }
    }
}

// The matchers' walks (whole words, regular expressions) over random logs
// with chunk seams and cuts everywhere are their walks line by line over the
// memo's text.
TEST_F(LogSearchTest, EveryMatcherMatchWalkedEitherWayIsTheMemosLineByLine) {
    std::mt19937 random(20260712);
    for (const TScript& script : kScripts) {
        const auto casePairs = CasePairs(script);
        const ByteString plain = RandomLog(random, script);
        SCOPED_TRACE("code page " + std::to_string(script.CodePage));
        const auto document = Open(plain, script.CodePage, 16);
        const TViewText view = ReadViewText(*document);
        ASSERT_EQ(view.Text, Memo());
        std::vector<std::pair<std::string, std::shared_ptr<const TTextMatcher>>> matchers;
        for (const std::size_t length : {1, 2}) {
            const std::u16string needle = NeedleFrom(random, Memo(), length, casePairs);
            matchers.emplace_back("word \"" + Printable(needle) + "\"",
                                  MakeNeedleMatcher(needle, length == 1, true));
        }
#if defined(VORTELLE_HAS_REGEX)
        for (const char16_t* pattern :
             {u"[^ 7]+", u"^.", u".$", u"7 ?\\pL", u"\\b[ab]+\\b", u"a.*7|^$|\\w+$"}) {
            for (const bool word : {false, true}) {
                matchers.emplace_back("regex \"" + Printable(pattern) + "\"" +
                                          (word ? " word" : ""),
                                      MakeRegexMatcher(pattern, false, word));
            }
        }
#endif
        for (const auto& [name, matcher] : matchers) {
            for (const std::uint64_t chunk : {7, 64}) {
                for (const bool backward : {false, true}) {
                    SCOPED_TRACE(name + ", chunk " + std::to_string(chunk) +
                                 (backward ? ", backward" : ", forward"));
                    std::vector<std::ptrdiff_t> ends;
                    std::vector<std::ptrdiff_t> memoEnds;
                    EXPECT_EQ(
                        SearchMatches(document, view, u"x", false, backward, chunk, matcher, &ends),
                        LineMatches(Memo(), *matcher, backward, memoEnds));
                    EXPECT_EQ(ends, memoEnds);
                }
            }
        }
    }
}

// Filler of N bytes for long lines: letters with a space now and then, so a
// double-byte code page finds character starts in every segment.
std::string Filler(std::size_t N) {
    std::string filler;
    while (filler.size() < N) {
        filler += filler.size() % 8 == 7 ? ' ' : 'x';
    }
    return filler;
}

// The paragraph of View that holds index Index of its text.
const TParagraph& ParagraphAt(const TViewText& View, std::ptrdiff_t Index) {
    const TParagraph* holder = &View.Paragraphs.front();
    for (const TParagraph& paragraph : View.Paragraphs) {
        if (View.Starts.at(paragraph.Start) > Index) {
            break;
        }
        holder = &paragraph;
    }
    return *holder;
}

// Text in upper case, for the Latin letters of the needles below.
std::u16string ToUpper(std::u16string Text) {
    for (char16_t& unit : Text) {
        if ((unit >= u'a' && unit <= u'z') ||
            (unit >= u'\u00E0' && unit <= u'\u00FE' && unit != u'\u00F7')) {
            unit = static_cast<char16_t>(unit - 0x20);
        }
    }
    return Text;
}

// Forward and backward, the one match of a needle written across a chunk
// seam or a cut, or at an end of the log.
TEST_F(LogSearchTest, AMatchAcrossAChunkSeamACutOrAtEitherEndIsFoundOnce) {
    struct TCase {
        const char* Name;
        int CodePage;
        ByteString Plain;
        const char* Needle;   // UTF-8
        std::ptrdiff_t Start; // in the memo's text
        bool Across;          // over a cut: the match's paragraph ends inside it
    };
    // Segments of 16 bytes and chunks of 64: a long line is cut at every 16th
    // byte (or just after, for a character across the multiple), and a chunk
    // ends at the cut from its 64th byte. A line of 202 bytes ends with a
    // paragraph from 192, so backward the chunks end at the cuts from 128
    // and 64 too.
    const auto line = [](const std::string& Head) { return Head + Filler(202 - Head.size()); };
    const TCase cases[] = {
        {"across the seam at 64, 1252", 1252, line(Filler(61) + "NEEDLE"), "needle", 61, true},
        {"across the seam at 64, UTF-8", 65001, line(Filler(61) + "NEEDLE"), "Needle", 61, true},
        {"across a cut inside a chunk", 1252, Filler(13) + "NEEDLE" + Filler(7) + "\r\nxx",
         "NEEDLE", 13, true},
        // The cut from 64 moves past the second byte of the pair at 63.
        {"a Shift-JIS pair across the seam", 932, line(Filler(63) + "\x83\x65\x83\x58\x83\x67"),
         "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88", 63, true},
        {"a UTF-8 character across the seam", 65001, line(Filler(62) + "a\xe6\x97\xa5" + "b"),
         "A\xe6\x97\xa5"
         "B",
         62, true},
        {"a needle longer than a segment, across several cuts", 65001,
         line(Filler(50) + "the needle \xc3\xa9\xc3\xa9\xc3\xa9 runs over three cuts"),
         "THE NEEDLE \xc3\x89\xc3\x89\xc3\x89 RUNS OVER THREE CUTS", 50, true},
        {"starting exactly at the seam at 64", 1252, line(Filler(64) + "NEEDLE"), "needle", 64,
         false},
        {"ending exactly at the seam at 64", 1252, line(Filler(58) + "NEEDLE"), "needle", 58,
         false},
        // The cut from 64 moves to 66, past the character at 63.
        {"starting exactly at a moved seam", 65001, line(Filler(63) + "\xe6\x97\xa5NEEDLE"),
         "needle", 64, false},
        {"ending exactly at a moved seam", 65001, line(Filler(62) + "b\xe6\x97\xa5NEEDLE"),
         "B\xe6\x97\xa5", 62, false},
        {"at the very start of a long line", 1252, line("NEEDLE"), "needle", 0, false},
        {"at the very end of a long line", 1252, Filler(196) + "NEEDLE", "needle", 196, false},
        {"at the very end, double-byte", 936, Filler(198) + "\xc4\xe3\xba\xc3",
         "\xe4\xbd\xa0\xe5\xa5\xbd", 198, false},
        {"the whole log", 65001, "NEEDLE", "needle", 0, false},
        {"after a line break at the seam", 1252, Filler(63) + "\r\n" + line("NEEDLE"), "needle", 64,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto document = Open(c.Plain, c.CodePage, 16);
        const TViewText view = ReadViewText(*document);
        ASSERT_EQ(view.Text, Memo());
        const std::u16string needle = Utf16(c.Needle);
        const auto length = static_cast<std::ptrdiff_t>(needle.size());
        const TParagraph& holder = ParagraphAt(view, c.Start);
        EXPECT_EQ(c.Start + length >
                      view.At({holder.Start, static_cast<std::ptrdiff_t>(holder.Text.size())}),
                  c.Across);
        for (const bool backward : {false, true}) {
            SCOPED_TRACE(backward ? "backward" : "forward");
            EXPECT_EQ(SearchMatches(document, view, needle, false, backward, 64),
                      std::vector<std::ptrdiff_t>{c.Start});
            const std::u16string upper = ToUpper(needle);
            EXPECT_EQ(SearchMatches(document, view, upper, true, backward, 64),
                      upper == view.Text.substr(static_cast<std::size_t>(c.Start), needle.size())
                          ? std::vector<std::ptrdiff_t>{c.Start}
                          : std::vector<std::ptrdiff_t>{});
        }
    }
}

TEST_F(LogSearchTest, AMultiByteCharacterAcrossACutIsShownWhole) {
    struct TCase {
        const char* Name;
        int CodePage;
        ByteString Character;
        std::size_t Before; // of its bytes, before the multiple
    };
    const TCase cases[] = {
        {"UTF-8, 2 bytes", 65001, "\xc3\xa9", 1},
        {"UTF-8, 3 bytes, 1 before", 65001, "\xe6\x97\xa5", 1},
        {"UTF-8, 3 bytes, 2 before", 65001, "\xe6\x97\xa5", 2},
        {"UTF-8, 4 bytes, 1 before", 65001, "\xf0\x9f\x98\x80", 1},
        {"UTF-8, 4 bytes, 3 before", 65001, "\xf0\x9f\x98\x80", 3},
        {"Shift-JIS", 932, "\x83\x65", 1},
        // Its second byte alone would be "A".
        {"Shift-JIS, second byte A", 932, "\x83\x41", 1},
        {"GBK", 936, "\xc4\xe3", 1},
        {"UHC", 949, "\xb0\xa1", 1},
        {"Big5", 950, "\xa4\xa4", 1},
    };
    constexpr std::uint64_t kSegment = 32;
    constexpr std::uint64_t kMultiple = 2 * kSegment;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // One long line, the character across the second multiple.
        const std::size_t at = kMultiple - c.Before;
        const auto document = Open(Filler(at) + c.Character + Filler(20), c.CodePage, kSegment);
        const std::uint64_t cut = at + c.Character.size();
        const TViewText view = ReadViewText(*document);
        EXPECT_EQ(view.Text, Memo());
        EXPECT_EQ(Memo().find(u'\uFFFD'), npos);
        ASSERT_EQ(view.Paragraphs.size(), 3u);
        EXPECT_EQ(view.Paragraphs[1].Start, kSegment);
        EXPECT_EQ(view.Paragraphs[2].Start, cut);
        const std::u16string character = TCodePage(c.CodePage).ToUtf16(c.Character);
        EXPECT_TRUE(view.Paragraphs[1].Text.ends_with(character));
        // Found from any byte the same.
        for (std::uint64_t offset = kMultiple - 1; offset <= cut; ++offset) {
            SCOPED_TRACE("from " + std::to_string(offset));
            EXPECT_EQ(document->NextBoundary(offset), cut);
            EXPECT_EQ(document->ParagraphStartAt(offset), offset < cut ? kSegment : cut);
        }
        // Chunks cut at the multiple start at the cut, and run together into the text.
        const TTextChunk first = document->ReadChunk(0, kMultiple);
        const TTextChunk second = document->ReadChunk(kMultiple, document->Size());
        EXPECT_EQ(first.End, cut);
        EXPECT_EQ(*first.Text + *second.Text, Memo());
        EXPECT_EQ(document->CountParagraphs(first) + document->CountParagraphs(second), 3u);
    }
}

} // namespace
} // namespace vortelle
