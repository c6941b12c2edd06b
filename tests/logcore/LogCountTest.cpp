// Counting and numbering the matches of a find over a whole log against a
// plain walk over its whole shown text, one match after the other as F3
// walks them. Chunks and segments are made tiny, so matches meet chunk seams
// and the cuts of a long line everywhere.

#include "logcore/LogCount.h"
#include "logcore/LogDocument.h"
#include "logcore/TextMatcher.h"
#if defined(VORTELLE_HAS_REGEX)
#include "logcore/RegexMatcher.h"
#endif
#include "tests/logcore/LogFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

void WaitFinished(const TLogCount& Count) {
    while (!Count.Finished()) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// The shown text of the log, and the paragraph each index lies in.
struct TShown {
    std::u16string Text;
    std::map<std::size_t, std::uint64_t> Paragraphs; // first index -> byte

    TTextPos At(std::size_t Index) const {
        const auto paragraph = std::prev(Paragraphs.upper_bound(Index));
        return {paragraph->second, static_cast<std::ptrdiff_t>(Index - paragraph->first)};
    }
};

TShown ReadShown(const TLogDocument& Document) {
    TShown shown;
    for (std::uint64_t at = 0;;) {
        const TParagraph paragraph = Document.ReadParagraph(at);
        shown.Paragraphs[shown.Text.size()] = at;
        shown.Text += paragraph.Text;
        if (paragraph.Last) {
            return shown;
        }
        if (paragraph.EndsWithBreak()) {
            shown.Text += u'\n';
        }
        at = paragraph.Next;
    }
}

// The starts of the matches in the whole text, each search going on where
// the match before ended.
std::vector<std::size_t> WalkedStarts(const TTextMatcher& Matcher, std::u16string_view Text) {
    std::vector<std::size_t> starts;
    TMatchWindow window{0, Text.size(), Text.size()};
    while (const std::optional<TTextSpan> match = Matcher.FindFirst(Text, window)) {
        starts.push_back(match->First);
        window.From = match->Last;
    }
    return starts;
}

std::shared_ptr<const TTextMatcher> MakeMatcher(const TFindWhat& What) {
#if defined(VORTELLE_HAS_REGEX)
    return MakeTextMatcher(What);
#else
    return MakeNeedleMatcher(What.Needle, What.MatchCase, What.WholeWord);
#endif
}

// Total and every match's number, from the log and from its text in memory,
// for each chunk size.
TEST(LogCountTest, CountsAndNumbersAreThoseOfAWalkOverTheWholeText) {
    test::TLogFolder folder;
    // Segments of 16 bytes cut the line of a's at 16, 32 and 48.
    const ByteString plain = "Error: error-42 ERROR\r\n" + ByteString(50, 'a') +
                             "\r\nword sword words word\r\nx\n\nerror";
    const auto document = test::OpenLog(folder.WriteLog(plain), 1252, 16);
    const TShown shown = ReadShown(*document);
    const auto text = std::make_shared<const TWiped<std::u16string>>(std::u16string(shown.Text));
    struct TCase {
        TFindWhat What;
        std::size_t Total;
    };
    const TCase cases[] = {
        {{u"error"}, 4},
        {{u"error", true}, 2},
        {{u"aa"}, 25},
        {{u"aaa"}, 16},
        {{u"word", false, true}, 2},
#if defined(VORTELLE_HAS_REGEX)
        {{u"a+", false, false, true}, 1},
        {{u"a{3}", false, false, true}, 16},
        {{u"r{2}", true, false, true}, 3},
        {{u"^\\w", false, false, true}, 5},
        {{u"a$", false, false, true}, 1},
#endif
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.What.Needle.begin(), c.What.Needle.end()));
        const std::shared_ptr<const TTextMatcher> matcher = MakeMatcher(c.What);
        const std::vector<std::size_t> starts = WalkedStarts(*matcher, shown.Text);
        ASSERT_EQ(starts.size(), c.Total);
        for (const std::uint64_t chunk : {1, 5, 16, 40, 1 << 20}) {
            SCOPED_TRACE("chunks of " + std::to_string(chunk));
            for (const bool inMemory : {false, true}) {
                SCOPED_TRACE(inMemory ? "text in memory" : "log");
                TLogCount count = inMemory ? TLogCount(text, matcher, chunk)
                                           : TLogCount(document, matcher, chunk);
                WaitFinished(count);
                ASSERT_EQ(count.Total(), c.Total);
                for (std::size_t k = 0; k < starts.size(); ++k) {
                    count.Locate(inMemory ? TTextPos{0, static_cast<std::ptrdiff_t>(starts[k])}
                                          : shown.At(starts[k]));
                    WaitFinished(count);
                    EXPECT_EQ(count.Number(), k + 1) << "the match at " << starts[k];
                }
            }
        }
    }
}

// The sink is told each match the count counts, where it starts (the log's
// byte, the text's unit), and none that a numbering walks again. In a log of
// one byte a character and "\n" breaks the bytes are the text's units, also
// where a chunk cut inside a line is counted on its text.
TEST(LogCountTest, TheSinkIsToldWhereEachCountedMatchStarts) {
    test::TLogFolder folder;
    const ByteString plain =
        "Error: error-42 ERROR\n" + ByteString(50, 'a') + "\nword sword words word\nx\n\nerror";
    const auto document = test::OpenLog(folder.WriteLog(plain), 1252, 16);
    const TShown shown = ReadShown(*document);
    ASSERT_EQ(shown.Text.size(), plain.size());
    const auto text = std::make_shared<const TWiped<std::u16string>>(std::u16string(shown.Text));
    for (const TFindWhat& what : {TFindWhat{u"error"}, TFindWhat{u"aaa"}, TFindWhat{u"word"}}) {
        SCOPED_TRACE(std::string(what.Needle.begin(), what.Needle.end()));
        const std::shared_ptr<const TTextMatcher> matcher = MakeMatcher(what);
        const std::vector<std::size_t> starts = WalkedStarts(*matcher, shown.Text);
        for (const std::uint64_t chunk : {1, 7, 40, 1 << 20}) {
            SCOPED_TRACE("chunks of " + std::to_string(chunk));
            for (const bool inMemory : {false, true}) {
                SCOPED_TRACE(inMemory ? "text in memory" : "log");
                std::mutex mutex;
                std::vector<std::size_t> told;
                const auto sink = [&](std::uint64_t At) {
                    const std::lock_guard lock(mutex);
                    told.push_back(static_cast<std::size_t>(At));
                };
                TLogCount count = inMemory ? TLogCount(text, matcher, chunk, sink)
                                           : TLogCount(document, matcher, chunk, sink);
                WaitFinished(count);
                count.Locate(inMemory ? TTextPos{0, static_cast<std::ptrdiff_t>(starts.back())}
                                      : shown.At(starts.back()));
                WaitFinished(count);
                const std::lock_guard lock(mutex);
                std::sort(told.begin(), told.end());
                EXPECT_EQ(told, starts);
            }
        }
    }
}

TEST(LogCountTest, ACancelledCountKnowsNoTotal) {
    test::TLogFolder folder;
    const auto document = test::OpenLog(folder.WriteLog(ByteString(1 << 16, 'a')), 1252);
    TLogCount count(document, MakeNeedleMatcher(u"a", false, false), 64);
    count.Locate({0, 5});
    count.Cancel();
    EXPECT_TRUE(count.Finished());
    EXPECT_EQ(count.Total(), std::nullopt);
    EXPECT_EQ(count.Number(), std::nullopt);
}

} // namespace
} // namespace vortelle
