// The level of every line, over a buffer of realistic lines of the common
// logging frameworks' layouts with their stack traces: LineLevel alone, the
// walk that gives continuation lines their entry's level, and
// vortelle-cat's --level and --since/--until filters, against finding the
// line breaks alone.
//
// `line_level_bench --write-log SIZE` writes an encrypted log of SIZE bytes
// of the same lines (in the bench folder, with the benchmarks' pass phrase),
// to time vortelle-cat --level and --since/--until against plain
// vortelle-cat on it (bench/compare_cat_filters.sh).

#include "BenchLogs.h"
#include "cli/LevelFilter.h"
#include "cli/TimeFilter.h"
#include "logcore/EntryShape.h"
#include "logcore/LevelRanges.h"
#include "logcore/LineBreaks.h"
#include "logcore/LineLevel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vortelle {
namespace {

// These level tables share one index: 0 error, 1 warning, 2 info, 3 debug. LevelEntry picks one
// index and each layout reads the table with its spelling, so a new level needs a value at the
// same place in all of them.
const char* const kLevels[] = {"ERROR", "WARN", "INFO", "DEBUG"};
const char* const kSerilog[] = {"ERR", "WRN", "INF", "DBG"};
const char* const kConsole[] = {"fail", "warn", "info", "dbug"};
const char* const kLower[] = {"error", "warning", "info", "debug"};
const char kLetters[] = {'E', 'W', 'I', 'D'};
// Syslog priorities are facility times 8 plus severity. With facility 1, error (severity 3) gives
// 8 + 3 = 11, and debug (severity 7) gives 15.
const int kSyslog[] = {11, 12, 14, 15};

// The Number-th entry: its head line in one of a dozen layouts, taken in
// turn, and for an error a stack trace of the layout's language. About one
// entry in 50 is an error.
std::string LevelEntry(std::uint64_t Number) {
    // The first test that matches wins, so the order sets the mix. Number 57 passes all three
    // tests (57 % 50 = 7, 57 % 13 = 5, 57 % 3 = 0) and is an error; 18 is a warning although 3
    // divides it; 1 passes none and is info.
    const int level = Number % 50 == 7 ? 0 : Number % 13 == 5 ? 1 : Number % 3 == 0 ? 3 : 2;
    // Entries are one millisecond apart, so the number is also the time of day: 3723004 becomes
    // 01:02:03.004. After 86400000 entries the clock returns to midnight while the date in the
    // layouts stays the same.
    const auto ms = static_cast<unsigned>(Number % 86400000);
    const unsigned h = ms / 3600000 % 24;
    const unsigned m = ms / 60000 % 60;
    const unsigned s = ms / 1000 % 60;
    const unsigned f = ms % 1000;
    // The cast makes the argument match %llu on platforms where std::uint64_t is unsigned long.
    const auto request = static_cast<unsigned long long>(Number);
    // The info text holds the word error twice on purpose of the measurement: a level must come
    // from its field in the layout, not from a word in the message. Warnings and debug entries
    // share one text, so the message does not tell them apart.
    const char* const message = level == 0   ? "request failed: upstream timeout"
                                : level == 2 ? "request handled, errors=0, retried after error"
                                             : "cache lookup took longer than expected";
    // Every layout must fit here with its newline. snprintf would cut a longer head and drop the
    // final newline, which would join this entry to the next one.
    char head[256];
    const int layout = static_cast<int>(Number % 12);
    bool dotnet = false;
    bool python = false;
    switch (layout) {
    case 0:
        std::snprintf(head, sizeof head,
                      "2026-12-15 %02u:%02u:%02u,%03u %-5s [worker-%02u] c.acme.Service - %s "
                      "#%08llu\n",
                      h, m, s, f, kLevels[level], ms % 16, message, request);
        break;
    case 1:
        std::snprintf(head, sizeof head,
                      "2026-12-15 %02u:%02u:%02u.%03u|%s|Acme.Service|%s #%llu\n", h, m, s, f,
                      kLevels[level], message, request);
        break;
    case 2:
        std::snprintf(head, sizeof head, "[%02u:%02u:%02u %s] %s #%llu\n", h, m, s, kSerilog[level],
                      message, request);
        dotnet = true;
        break;
    case 3:
        // This entry has two lines even when it is no error: the level is on the first, the
        // message on an indented second line that has no level of its own. It is also a layout
        // without any time.
        std::snprintf(head, sizeof head, "%s: Acme.Service[%u]\n      %s #%llu\n", kConsole[level],
                      ms % 100, message, request);
        dotnet = true;
        break;
    case 4:
        std::snprintf(head, sizeof head,
                      "2026-12-15 %02u:%02u:%02u,%03u - acme.service - %s - %s\n", h, m, s, f,
                      level == 1 ? "WARNING" : kLevels[level], message);
        python = true;
        break;
    case 5:
        // The fraction has six digits here, so the milliseconds are scaled: f = 7 is printed as
        // 007000.
        std::snprintf(head, sizeof head, "%c1215 %02u:%02u:%02u.%06u  1234 service.cc:%u] %s\n",
                      kLetters[level], h, m, s, f * 1000, ms % 900, message);
        break;
    case 6:
        std::snprintf(head, sizeof head,
                      "12-15 %02u:%02u:%02u.%03u  1234  %4u %c AcmeService: %s #%llu\n", h, m, s, f,
                      ms % 9000, kLetters[level], message, request);
        break;
    case 7:
        std::snprintf(head, sizeof head,
                      "time=\"2026-12-15T%02u:%02u:%02u.%03uZ\" level=%s msg=\"%s\" id=%llu\n", h,
                      m, s, f, kLower[level], message, request);
        break;
    case 8:
        std::snprintf(
            head, sizeof head,
            "{\"time\":\"2026-12-15T%02u:%02u:%02u.%03uZ\",\"level\":\"%s\",\"msg\":\"%s\","
            "\"id\":%llu}\n",
            h, m, s, f, kLower[level], message, request);
        break;
    case 9:
        // This layout and the last one write warn where kLower has warning, hence the replacement
        // for level 1.
        std::snprintf(head, sizeof head, "2026/12/15 %02u:%02u:%02u [%s] 1234#0: *%llu %s\n", h, m,
                      s, level == 1 ? "warn" : kLower[level], request, message);
        break;
    case 10:
        std::snprintf(head, sizeof head, "<%d>Dec 15 %02u:%02u:%02u host acme[1234]: %s #%llu\n",
                      kSyslog[level], h, m, s, message, request);
        break;
    // Number % 12 is at most 11, so this branch is layout 11. A new layout needs both a case and a
    // larger divisor.
    default:
        std::snprintf(head, sizeof head,
                      "[Tue Dec 15 %02u:%02u:%02u.%03u 2026] [core:%s] [pid 1234] AH00037: %s\n", h,
                      m, s, f, level == 1 ? "warn" : kLower[level], message);
        break;
    }
    std::string entry = head;
    // Levels other than error end here with the head alone, so the long multi-line entries come
    // from errors only.
    if (level != 0) {
        return entry;
    }
    if (python) {
        entry += "Traceback (most recent call last):\n";
        for (int i = 0; i < 4; ++i) {
            entry += "  File \"/srv/acme/service.py\", line " + std::to_string(100 + i) +
                     ", in handle\n    return self.upstream.call(request)\n";
        }
        entry += "TimeoutError: upstream did not answer\n";
    } else if (dotnet) {
        // Entry 207 is an example: 207 % 50 = 7 makes it an error and 207 % 12 = 3 selects the
        // two-line layout, so with these ten trace lines it has twelve lines in all.
        entry += "System.TimeoutException: The operation has timed out.\n";
        for (int i = 0; i < 8; ++i) {
            entry += "   at Acme.Service.Upstream.Call(Request request) in "
                     "/src/Acme/Upstream.cs:line " +
                     std::to_string(40 + i) + "\n";
        }
        entry += "   --- End of inner exception stack trace ---\n";
    } else {
        // The first line and the Caused by line start in column 0, so indentation alone does not
        // mark the lines that continue an entry. Entry 7, layout 7, gets this trace.
        entry += "java.util.concurrent.TimeoutException: upstream did not answer\n";
        for (int i = 0; i < 8; ++i) {
            entry += "\tat com.acme.service.Upstream.call(Upstream.java:" + std::to_string(40 + i) +
                     ")\n";
        }
        entry += "Caused by: java.net.SocketTimeoutException: Read timed out\n\t... 12 more\n";
    }
    return entry;
}

const std::string& MixedLines() {
    // Built once, on the first call, and then shared by the benchmarks, which fetch it before
    // their timed loops so that building is not measured. The text depends only on the entry
    // numbers, so every run measures the same bytes.
    static const std::string text = [] {
        std::string all;
        // The size is checked before each entry, so the text ends with a whole entry and may pass
        // 64 MiB by less than one entry.
        for (std::uint64_t n = 0; all.size() < (std::size_t{64} << 20); ++n) {
            all += LevelEntry(n);
        }
        return all;
    }();
    return text;
}

// Calls Line for each line in order, without its break byte. It relies on FindBreakByte returning
// the limit when no break is left: "ab\n\nc" gives "ab", an empty line and "c". A final newline
// adds no extra empty line, and empty text gives no call. The views point into Text and must not
// outlive it.
template <class TLineFunction> void ForEachLine(const std::string& Text, TLineFunction&& Line) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(Text.data());
    std::size_t i = 0;
    while (i < Text.size()) {
        const std::size_t end = FindBreakByte(data, i, Text.size());
        Line(std::string_view(Text.data() + i, end - i));
        i = end + 1;
    }
}

TEntryShape LearntShape(const std::string& Text) {
    TEntryShape shape;
    // Only the first 64 KiB are learnt from, and the cut may fall inside a line, so the last line
    // learnt can be a partial one. The copy made by substr lives until ForEachLine returns.
    ForEachLine(Text.substr(0, 64 << 10), [&](std::string_view Line) { shape.Learn(Line); });
    return shape;
}

void BM_LineBreaksOnly(benchmark::State& State) {
    const std::string& text = MixedLines();
    for (auto _ : State) {
        std::size_t lines = 0;
        ForEachLine(text, [&](std::string_view Line) {
            // Using each view's address keeps the compiler from dropping the search for breaks.
            // This time is the baseline to compare with the benchmarks below that walk the same
            // text.
            benchmark::DoNotOptimize(Line.data());
            ++lines;
        });
        benchmark::DoNotOptimize(lines);
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * text.size()));
}
BENCHMARK(BM_LineBreaksOnly)->Unit(benchmark::kMillisecond);

void BM_LineLevel(benchmark::State& State) {
    const std::string& text = MixedLines();
    std::size_t lines = 0;
    for (auto _ : State) {
        std::size_t errors = 0;
        // Reset for each pass, so that after the loop it holds the lines of one pass; the rate
        // below multiplies it by the iterations.
        lines = 0;
        ForEachLine(text, [&](std::string_view Line) {
            // Each line is judged by itself, so a trace line does not inherit the error of its
            // entry here, as it does in BM_LevelWalk.
            errors += LineLevel(Line) == ELevel::Error;
            ++lines;
        });
        benchmark::DoNotOptimize(errors);
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * text.size()));
    State.counters["lines"] = static_cast<double>(lines);
    State.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines * State.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineLevel)->Unit(benchmark::kMillisecond);

void BM_LevelWalk(benchmark::State& State) {
    const std::string& text = MixedLines();
    const TEntryShape shape = LearntShape(text);
    for (auto _ : State) {
        // The walk carries a level from line to line, so each pass needs a new one; otherwise the
        // end of the text would affect its beginning. The shape is learnt once, outside the
        // timing.
        TLevelWalk walk(shape);
        std::size_t errors = 0;
        ForEachLine(text,
                    [&](std::string_view Line) { errors += walk.Next(Line) == ELevel::Error; });
        benchmark::DoNotOptimize(errors);
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * text.size()));
}
BENCHMARK(BM_LevelWalk)->Unit(benchmark::kMillisecond);

// The service log of the large-view benchmark (runs of one service's lines
// at a time), 64 MiB of it in memory: the walk, the walk with every level
// found by the parser (no memo), and the chunk scan the index runs, 1 MiB at
// a time; per line.
const std::string& ServiceLines() {
    static const std::string text = [] {
        bench::TServiceLog log(1);
        std::string all;
        while (all.size() < (std::size_t{64} << 20)) {
            all += log.Next();
        }
        return all;
    }();
    return text;
}

std::size_t LineCount(const std::string& Text) {
    std::size_t lines = 0;
    ForEachLine(Text, [&](std::string_view) { ++lines; });
    return lines;
}

// Call it after the timed loop, since it walks the text again to count lines. The rate is lines
// per second, and kInvert turns it into seconds per line: 40 million lines a second are shown as
// 25n.
void PerLine(benchmark::State& State, const std::string& Text) {
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Text.size()));
    State.counters["ns/line"] =
        benchmark::Counter(static_cast<double>(LineCount(Text) * State.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ServiceLevelWalk(benchmark::State& State) {
    const std::string& text = ServiceLines();
    const TEntryShape shape = LearntShape(text);
    for (auto _ : State) {
        TLevelWalk walk(shape);
        std::size_t errors = 0;
        ForEachLine(text,
                    [&](std::string_view Line) { errors += walk.Next(Line) == ELevel::Error; });
        benchmark::DoNotOptimize(errors);
    }
    PerLine(State, text);
}
BENCHMARK(BM_ServiceLevelWalk)->Unit(benchmark::kMillisecond);

void BM_ServiceLevelWalkParsed(benchmark::State& State) {
    const std::string& text = ServiceLines();
    const TEntryShape shape = LearntShape(text);
    for (auto _ : State) {
        // The level in force: None until a first entry starts, then kept through lines that start
        // no entry.
        ELevel entry = ELevel::None;
        std::size_t errors = 0;
        ForEachLine(text, [&](std::string_view Line) {
            ELevel own = ELevel::None;
            // A line that starts an entry replaces the level even when its own is None, so an
            // entry without a level does not inherit the one before it.
            if (shape.StartsEntry(Line, own)) {
                entry = own;
            }
            errors += entry == ELevel::Error;
        });
        benchmark::DoNotOptimize(errors);
    }
    PerLine(State, text);
}
BENCHMARK(BM_ServiceLevelWalkParsed)->Unit(benchmark::kMillisecond);

void BM_ServiceChunkLevels(benchmark::State& State) {
    const std::string& text = ServiceLines();
    const TEntryShape shape = LearntShape(text);
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    for (auto _ : State) {
        std::size_t ranges = 0;
        for (std::size_t at = 0; at < text.size(); at += kChunk) {
            const std::size_t end = std::min(text.size(), at + kChunk);
            // The span reaches up to kLevelBytes past the chunk, so a line that starts just before
            // its end can still be judged by its first bytes. The second chunk covers 1 MiB to 2
            // MiB and its span ends kLevelBytes later; at the end of the text the reach is
            // clamped.
            const std::size_t reach = std::min(text.size(), end + kLevelBytes);
            ranges += ScanChunkLevels(shape, std::span(data + at, reach - at), at, end,
                                      at > 0 && data[at - 1] != '\n')
                          .Ranges.size();
        }
        benchmark::DoNotOptimize(ranges);
    }
    PerLine(State, text);
}
BENCHMARK(BM_ServiceChunkLevels)->Unit(benchmark::kMillisecond);

// vortelle-cat --level error's filter over 2 MiB pieces, as the mapped
// decryption hands them on, on 1 to 8 threads; the copy into the piece is
// timed as well.
void BM_LevelFilter(benchmark::State& State) {
    const std::string& text = MixedLines();
    constexpr std::size_t kPiece = std::size_t{2} << 20;
    std::vector<std::uint8_t> piece(kPiece);
    std::size_t kept = 0;
    for (auto _ : State) {
        // The filter keeps state between pieces, so every pass builds its own, and that cost is
        // part of the time.
        TLevelFilter filter(ELevel::Error, TLevelFilter::kDefaultLearnBytes,
                            static_cast<unsigned>(State.range(0)));
        kept = 0;
        // The output is only counted. The counter has no lock, so this relies on the filter never
        // calling write from two threads at once.
        const auto write = [&](std::span<const std::uint8_t> Bytes) { kept += Bytes.size(); };
        for (std::size_t i = 0; i < text.size(); i += kPiece) {
            // The last piece is shorter: 67108900 bytes of text make 32 full pieces and one of 36
            // bytes. Pieces are cut without regard to lines, so the filter has to join a line that
            // spans two of them.
            const std::size_t size = std::min(kPiece, text.size() - i);
            std::memcpy(piece.data(), text.data() + i, size);
            filter.Feed(std::span(piece.data(), size), write);
        }
        // Must follow the last Feed; what it still hands to write counts towards kept.
        filter.Finish(write);
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * text.size()));
    State.counters["kept%"] = 100.0 * static_cast<double>(kept) / static_cast<double>(text.size());
}
// The argument is the thread count. Real time is needed because the default CPU time covers only
// the main thread, which would make work done on other threads look free.
BENCHMARK(BM_LevelFilter)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// vortelle-cat --since 00:02 --until 00:05's filter (four minutes of the
// lines' ten) over 2 MiB pieces, on 1 to 8 threads, as BM_LevelFilter.
void BM_TimeFilter(benchmark::State& State) {
    const std::string& text = MixedLines();
    constexpr std::size_t kPiece = std::size_t{2} << 20;
    std::vector<std::uint8_t> piece(kPiece);
    std::size_t kept = 0;
    // With entries one millisecond apart, 00:02 is the time of entry 120000 and 00:05 that of
    // entry 300000. The range is parsed once, outside the timing.
    const TTimeRange range{ParseTimeQuery("00:02"), ParseTimeQuery("00:05"), std::nullopt};
    for (auto _ : State) {
        TTimeFilter filter(
            range, [](const std::string&) {}, TTimeFilter::kDefaultLearnBytes,
            static_cast<unsigned>(State.range(0)));
        kept = 0;
        const auto write = [&](std::span<const std::uint8_t> Bytes) { kept += Bytes.size(); };
        for (std::size_t i = 0; i < text.size(); i += kPiece) {
            const std::size_t size = std::min(kPiece, text.size() - i);
            std::memcpy(piece.data(), text.data() + i, size);
            filter.Feed(std::span(piece.data(), size), write);
        }
        filter.Finish(write);
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * text.size()));
    State.counters["kept%"] = 100.0 * static_cast<double>(kept) / static_cast<double>(text.size());
}
BENCHMARK(BM_TimeFilter)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vortelle

int main(int argc, char** argv) {
    // Checked before the benchmark library sees the arguments, as it would not recognise this
    // option. Without SIZE the test fails and the option is reported as unrecognised below.
    if (argc == 3 && std::strcmp(argv[1], "--write-log") == 0) {
        // SIZE is a plain decimal number of bytes: stoull stops at the first character that is no
        // digit, and throws if there is none to read.
        const std::uint64_t size = std::stoull(argv[2]);
        const auto path = vortelle::bench::WriteLinesLog(
            "vortelle-bench-levels-" + std::to_string(size) + ".log", size,
            [](std::uint64_t Number, std::uint64_t) { return vortelle::LevelEntry(Number); });
        // The path is the only thing printed here, so a script can read it from standard output.
        std::printf("%s\n", path.string().c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the options it knows, so whatever is left is an error and no
    // benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
