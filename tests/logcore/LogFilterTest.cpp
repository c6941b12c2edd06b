// The line filter against a plain reference: the log's whole text split at
// its line breaks, each line matched on its own. Chunks and segments are made
// tiny, so lines cross chunk seams and long lines are cut everywhere.

#include "logcore/LogFilter.h"
#include "logcore/EntryLevels.h"
#include "logcore/TextMatcher.h"
#if defined(VORTELLE_HAS_REGEX)
#include "logcore/RegexMatcher.h"
#endif
#include "tests/logcore/LogFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {

// A row as a failure shows it.
void PrintTo(const TFilterLine& Line, std::ostream* Out) {
    *Out << "{" << Line.Start << ", line " << Line.Number << ", kind "
         << static_cast<int>(Line.Kind) << (Line.Head ? ", head" : "") << "}";
}

namespace {

void WaitFinished(const TLogFilter& Filter) {
    while (!Filter.Finished()) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// Every line of the document as the filter must see it: its start, its
// number and its shown text. The empty line after a last line break is none.
struct TReferenceLine {
    TFilterLine Line;
    std::u16string Text;
};

std::vector<TReferenceLine> ReferenceLines(const TLogDocument& Document) {
    const TTextChunk whole = Document.ReadChunk(0, Document.Size());
    const std::u16string_view text(*whole.Text);
    const auto bytes = whole.Plain.Range(0, Document.Size());
    std::vector<TReferenceLine> lines;
    std::size_t at = 0;
    std::size_t textAt = 0;
    while (at < bytes.size()) {
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        const std::size_t textEnd = std::min(text.find(u'\n', textAt), text.size());
        lines.push_back(
            {{at, lines.size() + 1}, std::u16string(text.substr(textAt, textEnd - textAt))});
        textAt = textEnd + 1;
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
            bytes[end + 1] == '\n') {
            ++end;
        }
        at = end + 1;
    }
    return lines;
}

std::vector<TFilterLine> Expected(const std::vector<TReferenceLine>& Lines,
                                  const TTextMatcher& Matcher, bool Invert) {
    std::vector<TFilterLine> kept;
    for (const TReferenceLine& line : Lines) {
        if (Matcher.Matches(line.Text) != Invert) {
            kept.push_back(line.Line);
        }
    }
    return kept;
}

std::vector<TFilterLine> Filtered(const TLogFilter& Filter) {
    std::vector<TFilterLine> lines;
    for (std::uint64_t i = 0; i < Filter.Count(); ++i) {
        lines.push_back(Filter.Line(i));
    }
    return lines;
}

class LogFilterTest : public ::testing::Test {
protected:
    std::shared_ptr<const TLogDocument> Open(const ByteString& Plain, int CodePage,
                                             std::uint64_t SegmentBytes = kSegmentBytes) {
        return test::OpenLog(fFolder.WriteLog(Plain), CodePage, SegmentBytes);
    }

private:
    test::TLogFolder fFolder;
};

// Lines of every shape: all four line breaks, empty lines, NUL, a line
// longer than many segments with its match at its end, and no break at the
// end; in a single-byte, a UTF-8 and a double-byte code page.
TEST_F(LogFilterTest, KeepsTheLinesAPlainLineByLineMatchKeeps) {
    const std::string longLine = std::string(300, 'x') + " ERROR tail";
    const std::string body =
        "ERROR one\r\nok two\n\nerror three\rlf cr\n\rtimeout=12345 ERROR\r\n" + longLine +
        "\nNUL\0ERROR here\n" + std::string(70, 'y') + "\nlast ERROR";
    struct TLog {
        int CodePage;
        std::string Plain;
    };
    const TLog logs[] = {
        {1252, body + "\n\xC9RROR \xE9rror"},
        {65001, body + "\n\xC3\x89RROR \xC3\xA9rror"},
        {932, body + "\n\x83\x47RROR \x82\xA0"},
    };
    std::vector<std::pair<std::string, std::shared_ptr<const TTextMatcher>>> matchers = {
        {"needle", MakeNeedleMatcher(u"error", false, false)},
        {"needle case", MakeNeedleMatcher(u"ERROR", true, false)},
        {"needle word", MakeNeedleMatcher(u"rror", false, true)},
        {"x", MakeNeedleMatcher(u"x", true, false)},
    };
#if defined(VORTELLE_HAS_REGEX)
    matchers.emplace_back("regex",
                          MakeRegexMatcher(u"ERROR .*timeout=[0-9]{4,}|^last", true, false));
    matchers.emplace_back("regex end", MakeRegexMatcher(u"(tail|two)$", false, false));
    matchers.emplace_back("regex word", MakeRegexMatcher(u"e..or", false, true));
    matchers.emplace_back("regex any", MakeRegexMatcher(u".", false, false));
#endif
    for (const TLog& log : logs) {
        for (const std::uint64_t segment : {std::uint64_t{16}, kSegmentBytes}) {
            const auto document =
                Open(log.Plain + (segment == 16 ? "\n" : ""), log.CodePage, segment);
            const std::vector<TReferenceLine> lines = ReferenceLines(*document);
            for (const auto& [name, matcher] : matchers) {
                for (const bool invert : {false, true}) {
                    const std::vector<TFilterLine> expected = Expected(lines, *matcher, invert);
                    for (const std::uint64_t chunk : {1, 7, 64, 1 << 20}) {
                        SCOPED_TRACE("code page " + std::to_string(log.CodePage) + ", segment " +
                                     std::to_string(segment) + ", " + name +
                                     (invert ? " inverted" : "") + ", chunk " +
                                     std::to_string(chunk));
                        const TLogFilter filter(document, matcher, invert, chunk);
                        WaitFinished(filter);
                        ASSERT_FALSE(filter.Error());
                        EXPECT_EQ(Filtered(filter), expected);
                        EXPECT_FALSE(filter.LimitReached());
                    }
                }
            }
        }
    }
}

// An expression's filter keeps the lines that its terms, looked for in each
// line on its own, say to keep: on the byte and the text paths, with lines
// cut by chunk seams where one term matches before the seam and another
// after it.
TEST_F(LogFilterTest, AnExpressionKeepsTheLinesItKeepsLineByLine) {
    const std::string longLine = "ERROR " + std::string(300, 'x') + " timeout tail";
    const std::string body =
        "ERROR one\r\nok timeout\n\nerror three\rFATAL cr\n\rtimeout=12345 ERROR\r\n" + longLine +
        "\nNUL\0FATAL connection reset\n" + std::string(70, 'y') + "\nlast ERROR";
    struct TLog {
        int CodePage;
        std::string Plain;
    };
    const TLog logs[] = {{1252, body + "\n\xC9RROR timeout"}, {65001, body + "\n\xC3\x89RROR x"}};
    struct TExpression {
        std::u16string Text;
        bool Regex;
    };
    std::vector<TExpression> expressions = {
        {u"ERROR AND NOT timeout", false},
        {u"(ERROR OR FATAL) AND NOT \"connection reset\"", false},
        {u"NOT ERROR OR tail", false},
        {u"NOT (ERROR OR timeout OR y)", false},
        {u"x AND tail", false},
    };
#if defined(VORTELLE_HAS_REGEX)
    expressions.push_back({u"^ERROR AND NOT tail$", true});
    expressions.push_back({u"NOT [0-9]{4,} AND (ERROR OR \"^y+$\")", true});
#endif
    for (const TLog& log : logs) {
        for (const std::uint64_t segment : {std::uint64_t{16}, kSegmentBytes}) {
            const auto document = Open(log.Plain, log.CodePage, segment);
            const std::vector<TReferenceLine> lines = ReferenceLines(*document);
            for (const TExpression& each : expressions) {
                const auto expression = std::make_shared<const TFilterExpression>(
                    ParseFilterExpression(each.Text, each.Regex),
                    [&](std::u16string_view Term) -> std::shared_ptr<const TTextMatcher> {
#if defined(VORTELLE_HAS_REGEX)
                        if (each.Regex) {
                            return MakeRegexMatcher(std::u16string(Term), false, false);
                        }
#endif
                        return MakeNeedleMatcher(std::u16string(Term), false, false);
                    });
                for (const bool invert : {false, true}) {
                    std::vector<TFilterLine> expected;
                    for (const TReferenceLine& line : lines) {
                        if (expression->Keeps(line.Text) != invert) {
                            expected.push_back(line.Line);
                        }
                    }
                    for (const std::uint64_t chunk : {1, 7, 64, 1 << 20}) {
                        SCOPED_TRACE("code page " + std::to_string(log.CodePage) + ", segment " +
                                     std::to_string(segment) + ", expression " +
                                     std::to_string(&each - expressions.data()) +
                                     (invert ? " inverted" : "") + ", chunk " +
                                     std::to_string(chunk));
                        const TLogFilter filter(document, expression, invert, chunk);
                        WaitFinished(filter);
                        ASSERT_FALSE(filter.Error());
                        EXPECT_EQ(Filtered(filter), expected);
                    }
                }
            }
        }
    }
}

// What the filter shows with whole entries and context, built line by line
// from the whole text: each line matched on its own for each term, entries
// told by the shape on each line's bytes, the kept units' lines marked, then
// the context around each, then a separator before each row that does not
// follow the row before it in the log.
std::vector<TFilterLine> ExpectedRows(const TLogDocument& Document, const TEntryShape& Shape,
                                      const TFilterExpression& Expression, bool Invert,
                                      TFilterOptions Options) {
    const std::vector<TReferenceLine> lines = ReferenceLines(Document);
    const TTextChunk whole = Document.ReadChunk(0, Document.Size(), false);
    const auto bytes = whole.Plain.Range(0, Document.Size());
    std::vector<std::uint64_t> masks;
    std::vector<bool> heads;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::uint64_t mask = 0;
        for (std::size_t term = 0; term < Expression.Matchers().size(); ++term) {
            if (Expression.Matchers()[term]->Matches(lines[i].Text)) {
                mask |= std::uint64_t{1} << term;
            }
        }
        masks.push_back(mask);
        std::size_t end = lines[i].Line.Start;
        while (end < bytes.size() && end - lines[i].Line.Start < kLevelBytes &&
               bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        const std::string_view line(reinterpret_cast<const char*>(bytes.data()) +
                                        lines[i].Line.Start,
                                    end - lines[i].Line.Start);
        heads.push_back(Options.WholeEntries && Shape.StartsEntry(line));
    }
    const auto keeps = [&](std::uint64_t Mask) { return Expression.Evaluate(Mask) != Invert; };
    std::vector<std::optional<EFilterRow>> kinds(lines.size());
    std::vector<std::pair<std::size_t, std::size_t>> units; // kept: [first, last]
    for (std::size_t first = 0; first < lines.size();) {
        std::size_t last = first;
        std::uint64_t mask = masks[first];
        while (last + 1 < lines.size() && Options.WholeEntries && !heads[last + 1]) {
            mask |= masks[++last];
        }
        if (keeps(mask)) {
            units.emplace_back(first, last);
            for (std::size_t i = first; i <= last; ++i) {
                kinds[i] = keeps(masks[i]) ? EFilterRow::Match : EFilterRow::Entry;
            }
        }
        first = last + 1;
    }
    const std::size_t context = Options.ContextLines;
    for (const auto& [first, last] : units) {
        for (std::size_t i = first >= context ? first - context : 0;
             i <= std::min(last + context, lines.size() - 1); ++i) {
            if (!kinds[i]) {
                kinds[i] = EFilterRow::Context;
            }
        }
    }
    std::vector<TFilterLine> rows;
    std::optional<std::size_t> previous;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!kinds[i]) {
            continue;
        }
        const TFilterLine& line = lines[i].Line;
        if (context > 0 && previous && *previous + 1 != i) {
            rows.push_back({line.Start, line.Number, EFilterRow::Separator});
        }
        rows.push_back({line.Start, line.Number, *kinds[i], heads[i]});
        previous = i;
    }
    return rows;
}

// Entries of a log four services write: timestamped heads, stack traces
// with "at", "Caused by:" and "... n more" lines, a timeout in some traces,
// continuation lines before the first head, CR LF breaks, a trace line
// longer than many segments, and an entry at the end without a last break.
std::string EntriesLog() {
    std::string log = "  orphan continuation\n\tat Orphan.run(Orphan.java:1)\n";
    std::uint64_t state = 7;
    const auto next = [&](std::uint64_t Range) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % Range;
    };
    const char* const levels[] = {"INFO", "INFO", "DEBUG", "WARN", "ERROR"};
    for (int i = 0; i < 90; ++i) {
        const char* const level = levels[next(5)];
        log += "2026-12-15 10:" + std::to_string(10 + i % 50) + ":00.123 " + level + " [worker-" +
               std::to_string(i % 4) + "] request " + std::to_string(i) +
               (next(6) == 0 ? " timeout" : "") + (i % 11 == 0 ? "\r\n" : "\n");
        if (std::string(level) == "ERROR" || next(4) == 0) {
            const std::uint64_t trace = next(5);
            for (std::uint64_t k = 0; k < trace; ++k) {
                log += "\tat com.example.Service.call(Service.java:" + std::to_string(k) + ")\n";
            }
            if (trace > 2) {
                log += next(3) == 0 ? "Caused by: java.net.SocketTimeoutException: timeout\n"
                                    : "Caused by: java.io.IOException: reset\n";
                log += "\t... " + std::to_string(trace) + " more\n";
            }
        }
        if (i == 40) {
            log += "\tat " + std::string(200, 'x') + " ERROR deep in the trace\n";
        }
    }
    return log + "2026-12-15 11:00:00.000 ERROR last entry\n\tat End.run(End.java:9)";
}

std::shared_ptr<const TFilterExpression> Expression(std::u16string_view Text) {
    return std::make_shared<const TFilterExpression>(
        ParseFilterExpression(Text, false), [](std::u16string_view Term) {
            return std::shared_ptr<const TTextMatcher>(
                MakeNeedleMatcher(std::u16string(Term), true, false));
        });
}

// Whole entries and context against the plain reference: every expression
// kind (NOT per entry included), inverted, with chunks and segments so tiny
// that entries and lines span many seams.
TEST_F(LogFilterTest, WholeEntriesAndContextShowWhatALineByLineReferenceShows) {
    const std::u16string_view texts[] = {u"ERROR AND NOT timeout", u"ERROR", u"timeout",
                                         u"NOT INFO", u"worker-3 OR deep"};
    // A single-byte code page is matched on the bytes, UTF-8 on the text.
    for (const auto& [codePage, segment] :
         {std::pair{1252, std::uint64_t{16}}, std::pair{1252, kSegmentBytes},
          std::pair{65001, std::uint64_t{16}}}) {
        const auto document = Open(EntriesLog(), codePage, segment);
        const TEntryShape shape = LearnEntryShape(*document);
        ASSERT_TRUE(shape.KnowsHeads());
        for (const std::u16string_view text : texts) {
            const auto expression = Expression(text);
            for (const bool invert : {false, true}) {
                for (const bool whole : {false, true}) {
                    for (const std::uint32_t context : {0U, 1U, 3U}) {
                        const TFilterOptions options{whole, context};
                        const std::vector<TFilterLine> expected =
                            ExpectedRows(*document, shape, *expression, invert, options);
                        for (const std::uint64_t chunk : {1, 7, 64, 1 << 20}) {
                            SCOPED_TRACE("code page " + std::to_string(codePage) + ", segment " +
                                         std::to_string(segment) + ", " +
                                         std::string(text.begin(), text.end()) +
                                         (invert ? " inverted" : "") +
                                         (whole ? ", whole entries" : "") + ", context " +
                                         std::to_string(context) + ", chunk " +
                                         std::to_string(chunk));
                            const TLogFilter filter(document, expression, invert, chunk,
                                                    std::nullopt, {}, options, shape);
                            WaitFinished(filter);
                            ASSERT_FALSE(filter.Error());
                            ASSERT_EQ(Filtered(filter), expected);
                            const auto lines = static_cast<std::uint64_t>(std::count_if(
                                expected.begin(), expected.end(), [](const TFilterLine& Row) {
                                    return Row.Kind != EFilterRow::Separator;
                                }));
                            EXPECT_EQ(filter.LineCount(), lines);
                        }
                    }
                }
            }
        }
    }
}

// An ERROR deep in a stack trace keeps its entry: the head and all its
// lines, once, with the matching lines told apart; NOT timeout drops an
// entry whose timeout is in its trace; the context stands around the entry.
TEST_F(LogFilterTest, AMatchInATraceShowsItsEntryOnce) {
    const std::string plain = "2026-12-15 10:00:00 INFO a\n"
                              "2026-12-15 10:00:01 INFO b\n"
                              "2026-12-15 10:00:02 ERROR c\n"
                              "\tat x ERROR\n"
                              "\tat y\n"
                              "2026-12-15 10:00:03 INFO d\n"
                              "2026-12-15 10:00:04 ERROR e\n"
                              "Caused by: timeout\n"
                              "2026-12-15 10:00:05 INFO f\n"
                              "2026-12-15 10:00:06 INFO g\n";
    const auto document = Open(plain, 1252);
    const TEntryShape shape = LearnEntryShape(*document);
    const auto at = [&](std::uint64_t Number) {
        std::uint64_t start = 0;
        for (std::uint64_t n = 1; n < Number; ++n) {
            start = plain.find('\n', start) + 1;
        }
        return start;
    };
    // Every line but the trace's is a head.
    const auto row = [&](std::uint64_t Number, EFilterRow Kind) {
        return TFilterLine{at(Number), Number, Kind, Number != 4 && Number != 5};
    };
    const TLogFilter filter(document, Expression(u"ERROR AND NOT timeout"), false, 5, std::nullopt,
                            {}, {true, 1}, shape);
    WaitFinished(filter);
    EXPECT_EQ(Filtered(filter),
              (std::vector<TFilterLine>{row(2, EFilterRow::Context), row(3, EFilterRow::Match),
                                        row(4, EFilterRow::Match), row(5, EFilterRow::Entry),
                                        row(6, EFilterRow::Context)}));
    EXPECT_EQ(filter.KeptCount(), 1u);
    EXPECT_EQ(filter.LineCount(), 5u);
}

// The rows of a grouped filter count toward its memory limit as lines do.
TEST_F(LogFilterTest, AGroupedFilterStopsAtItsMemoryLimit) {
    std::string plain;
    for (int i = 0; i < 50000; ++i) {
        plain += "2026-12-15 10:00:00 INFO line " + std::to_string(i) + "\n\tat trace\n";
    }
    const auto document = Open(plain, 1252);
    const TLogFilter filter(document, Expression(u"line"), false, 1024, std::size_t{4096}, {},
                            {true, 2}, LearnEntryShape(*document));
    WaitFinished(filter);
    EXPECT_TRUE(filter.LimitReached());
    ASSERT_GT(filter.Count(), 100u);
    ASSERT_LT(filter.Count(), 100000u);
    EXPECT_EQ(filter.Line(filter.Count() - 1).Number, filter.Count());
}

TEST_F(LogFilterTest, AnEmptyLogAndALogOfBreaksOnly) {
    const auto matcher = std::shared_ptr<const TTextMatcher>(MakeNeedleMatcher(u"a", false, false));
    const auto empty = Open("", 1252);
    const TLogFilter none(empty, matcher, true);
    WaitFinished(none);
    EXPECT_EQ(none.Count(), 0u);
    const auto breaks = Open("\n\r\n\r", 1252);
    const TLogFilter all(breaks, matcher, true, 1);
    WaitFinished(all);
    EXPECT_EQ(Filtered(all), (std::vector<TFilterLine>{{0, 1}, {1, 2}, {3, 3}}));
}

// Every line kept, of a log of 200,000 short lines: the results take well
// under 8 bytes a line, and a line is found by its index and by its place.
TEST_F(LogFilterTest, EveryLineKeptCostsLessThanEightBytesALine) {
    std::string plain;
    std::vector<std::uint64_t> starts;
    for (int i = 0; i < 200000; ++i) {
        starts.push_back(plain.size());
        plain +=
            "2026-12-15 line " + std::to_string(i) + (i % 1000 == 0 ? " long one" : "") + "\r\n";
    }
    const auto document = Open(plain, 1252);
    const auto matcher =
        std::shared_ptr<const TTextMatcher>(MakeNeedleMatcher(u"line", true, false));
    const TLogFilter filter(document, matcher, false, 4096);
    WaitFinished(filter);
    ASSERT_EQ(filter.Count(), starts.size());
    EXPECT_LE(filter.MemoryBytes(), 8 * starts.size());
    for (const std::uint64_t i : {0, 1, 127, 128, 129, 199999}) {
        EXPECT_EQ(filter.Line(i), (TFilterLine{starts[i], i + 1}));
        EXPECT_EQ(filter.IndexAt(starts[i]), i);
        EXPECT_EQ(filter.IndexAt(starts[i] + 1), i + 1);
    }
    EXPECT_EQ(filter.IndexAt(0), 0u);
    EXPECT_EQ(filter.IndexAt(plain.size()), starts.size());
}

// At its memory limit the filter stops, says so, and keeps the lines it had:
// the first ones of the log, in order.
TEST_F(LogFilterTest, StopsAtItsMemoryLimitWithTheFirstLines) {
    std::string plain;
    for (int i = 0; i < 50000; ++i) {
        plain += "line " + std::to_string(i) + "\n";
    }
    const auto document = Open(plain, 1252);
    const auto matcher =
        std::shared_ptr<const TTextMatcher>(MakeNeedleMatcher(u"line", true, false));
    const TLogFilter filter(document, matcher, false, 1024, std::size_t{4096});
    WaitFinished(filter);
    EXPECT_TRUE(filter.LimitReached());
    ASSERT_GT(filter.Count(), 100u);
    ASSERT_LT(filter.Count(), 50000u);
    const TFilterLine last = filter.Line(filter.Count() - 1);
    EXPECT_EQ(last.Number, filter.Count());
}

TEST_F(LogFilterTest, AShrunkLogIsAnError) {
    test::TLogFolder folder;
    std::string plain;
    for (int i = 0; i < 20000; ++i) {
        plain += "line " + std::to_string(i) + "\n";
    }
    const auto path = folder.WriteLog(plain);
    // Shared, so that the file can be cut on Windows too while it is open.
    const auto document = std::make_shared<const TLogDocument>(
        std::make_unique<TFile>(path, TFileSharing::Shared), 1252, test::kLogPassphrase);
    std::filesystem::resize_file(path, 4096);
    const auto matcher =
        std::shared_ptr<const TTextMatcher>(MakeNeedleMatcher(u"line", true, false));
    const TLogFilter filter(document, matcher, true, 1024);
    WaitFinished(filter);
    EXPECT_TRUE(filter.Error());
}

} // namespace
} // namespace vortelle
