// Lines found through the index against the memo's own lines: line n of the
// text ReadLogText gives must be the text of the bytes the index names for
// line n, for every line, with every kind of line break, lines cut into
// several paragraphs, and breaks on every chunk seam (chunks of a few bytes).

#include "logcore/LineIndex.h"
#include "logcore/LogDocument.h"
#include "logcore/LogIndexer.h"
#include "logcore/LogText.h"
#include "tests/logcore/LogFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

// The memo's text cut at its line feeds.
std::vector<std::u16string> MemoLines(const TLogDocument& Document) {
    const TWiped<std::u16string> text = ReadLogText(Document, SIZE_MAX);
    std::vector<std::u16string> lines(1);
    for (const char16_t unit : *text) {
        if (unit == u'\n') {
            lines.emplace_back();
        } else {
            lines.back() += unit;
        }
    }
    return lines;
}

std::u16string Widened(const ByteString& Plain, TLineSpan Span) {
    std::u16string text;
    for (std::uint64_t i = Span.Start; i < Span.TextEnd; ++i) {
        text += static_cast<char16_t>(static_cast<unsigned char>(Plain[i]));
    }
    return text;
}

// Letters and breaks of every kind, with lines of up to 3 segments.
ByteString RandomLog(std::mt19937& Random) {
    const char* const breaks[] = {"\r\n", "\r", "\n", "\n\r", "\r\r\n", "\n\n"};
    ByteString plain;
    while (plain.size() < 3000) {
        plain.append(Random() % 50, static_cast<char>('a' + Random() % 26));
        if (Random() % 8 == 0) {
            plain.append(Random() % 48, 'x');
        }
        plain += breaks[Random() % std::size(breaks)];
    }
    return plain;
}

class LineIndexTest : public ::testing::Test {
protected:
    test::TLogFolder fFolder;
};

TEST_F(LineIndexTest, EveryLineIsTheMemosLineWhereverBreaksAndCutsFall) {
    std::mt19937 random(20260613);
    const ByteString logs[] = {
        "",
        "x",
        "a\r\nb\rc\nd\n\re",
        "\r\n\r\n",
        "\n\r",
        "abc\r",
        "first\r\n" + std::string(100, 'y') + "\r\nlast",
        std::string(70, 'z') + "\n" + std::string(33, 'w'),
        RandomLog(random),
    };
    struct TSizes {
        std::uint64_t Segment;
        std::uint64_t Chunk;
    };
    const TSizes sizes[] = {{16, 1}, {16, 7}, {16, 64}, {kSegmentBytes, TLogIndexer::kChunkBytes}};
    for (const ByteString& plain : logs) {
        for (const TSizes& size : sizes) {
            SCOPED_TRACE("log of " + std::to_string(plain.size()) + " bytes, segment " +
                         std::to_string(size.Segment) + ", chunk " + std::to_string(size.Chunk));
            const auto document = test::OpenLog(fFolder.WriteLog(plain), 1252, size.Segment);
            const std::vector<std::u16string> memo = MemoLines(*document);
            const TLogIndexer indexer(document, size.Chunk);
            while (!indexer.Finished()) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            ASSERT_FALSE(indexer.Error());
            const TLineIndex& lines = *indexer.Lines();
            ASSERT_EQ(lines.LineCount(), memo.size());
            for (std::uint64_t n = 1; n <= memo.size(); ++n) {
                const std::optional<TLineSpan> span = lines.Locate(*document, n);
                ASSERT_TRUE(span) << "line " << n;
                EXPECT_EQ(Widened(plain, *span), memo[n - 1]) << "line " << n;
                // The view shows it from its first paragraph to its last.
                EXPECT_EQ(document->ParagraphStartAt(span->Start), span->Start) << "line " << n;
                if (span->TextEnd > span->Start) {
                    EXPECT_EQ(document->ReadParagraph(document->ParagraphStartAt(span->TextEnd - 1))
                                  .TextEnd,
                              span->TextEnd)
                        << "line " << n;
                }
            }
            // A line past the last is the last.
            EXPECT_EQ(lines.Locate(*document, memo.size() + 5),
                      lines.Locate(*document, memo.size()));
            // And back: the numbers of the lines at their starts, all of
            // them, and every third (a mark's lines, ascending).
            std::vector<std::uint64_t> starts;
            std::vector<std::uint64_t> thirds;
            std::vector<std::uint64_t> thirdNumbers;
            for (std::uint64_t n = 1; n <= memo.size(); ++n) {
                starts.push_back(lines.Locate(*document, n)->Start);
                if (n % 3 == 0) {
                    thirds.push_back(starts.back());
                    thirdNumbers.push_back(n);
                }
            }
            std::vector<std::uint64_t> numbers(memo.size());
            std::iota(numbers.begin(), numbers.end(), 1);
            EXPECT_EQ(lines.LineNumbersAt(*document, starts), numbers);
            EXPECT_EQ(lines.LineNumbersAt(*document, thirds), thirdNumbers);
        }
    }
}

TEST_F(LineIndexTest, ALineIsFoundOnlyOnceTheChunksUpToItsEndAreCounted) {
    // Chunks [0, 3) and [3, 8), one line break each.
    const ByteString plain = "ab\ncd\nef";
    const auto document = test::OpenLog(fFolder.WriteLog(plain), 1252);
    struct TCase {
        bool First;
        bool Second;
        std::optional<TLineSpan> Lines[3];
    };
    const TCase cases[] = {
        {false, false, {std::nullopt, std::nullopt, std::nullopt}},
        {false, true, {std::nullopt, std::nullopt, std::nullopt}},
        {true, false, {TLineSpan{0, 2}, std::nullopt, std::nullopt}},
        {true, true, {TLineSpan{0, 2}, TLineSpan{3, 5}, TLineSpan{6, 8}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("counted:") + (c.First ? " first" : "") +
                     (c.Second ? " second" : ""));
        TLineIndex lines(2, plain.size());
        if (c.First) {
            lines.Record(0, 0, 3, 1);
        }
        if (c.Second) {
            lines.Record(1, 3, 8, 1);
        }
        EXPECT_EQ(lines.LineCount().has_value(), c.First && c.Second);
        for (std::uint64_t n = 1; n <= 3; ++n) {
            EXPECT_EQ(lines.Locate(*document, n), c.Lines[n - 1]) << "line " << n;
        }
    }
}

} // namespace
} // namespace vortelle
