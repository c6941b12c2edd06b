// vortelle-cat --summary's parts: the template of a head line (ns per line),
// the walk that fills a table from a chunk's lines, the whole pass on 1 to 8
// threads over the service log's lines, the table's memory at its bound
// with the longest templates, and the pass over the 1 GiB service log with
// the peak of its tables' memory. `summary_bench --write-log SIZE` writes
// the encrypted service log of SIZE bytes (bench/BenchLogs) and prints its
// path, for bench/compare_summary.sh.

#include "BenchLogs.h"
#include "cli/SummaryPass.h"
#include "crypto/Encryption.h"
#include "logcore/EntryShape.h"
#include "logcore/LineLevel.h"
#include "logcore/MessageTemplate.h"
#include "logcore/TemplateTable.h"
#include "logcore/TemplateWalk.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vortelle {
namespace {

// 64 MiB of the service log's lines, LF after each.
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

template <class TVisit> void ForEachLine(std::string_view Text, TVisit&& Visit) {
    std::size_t at = 0;
    while (at < Text.size()) {
        std::size_t end = Text.find('\n', at);
        end = end == std::string_view::npos ? Text.size() : end;
        Visit(Text.substr(at, end - at));
        at = end + 1;
    }
}

std::uint64_t LineCount(std::string_view Text) {
    return static_cast<std::uint64_t>(std::count(Text.begin(), Text.end(), '\n'));
}

void PerLine(benchmark::State& State, std::uint64_t Lines, std::size_t Bytes) {
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Bytes));
    State.counters["ns/line"] =
        benchmark::Counter(static_cast<double>(Lines * State.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The template of each head line with a level, its token found beforehand:
// the masking alone.
void BM_MessageTemplate(benchmark::State& State) {
    std::vector<std::string_view> lines;
    std::vector<TLevelToken> tokens;
    std::size_t bytes = 0;
    ForEachLine(ServiceLines(), [&](std::string_view Line) {
        const TLevelToken token = FindLevelToken(Line);
        if (token.Level != ELevel::None) {
            lines.push_back(Line);
            tokens.push_back(token);
            bytes += Line.size() + 1;
        }
    });
    std::array<char, kTemplateBytes> out;
    for (auto _ : State) {
        std::size_t total = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            total += MessageTemplate(lines[i], tokens[i], out);
        }
        benchmark::DoNotOptimize(total);
    }
    PerLine(State, lines.size(), bytes);
}
BENCHMARK(BM_MessageTemplate)->Unit(benchmark::kMillisecond);

// Messages made to cost the most: runs a mask looks into from each of its
// starts (lone quotes, numbers and colons, hex digits) across a whole line.
void BM_MessageTemplateHostile(benchmark::State& State) {
    std::vector<std::string> lines;
    for (const std::string_view unit : {"'a ", "\"a ", "1:", "a:", "0x", "1.", "/a", "[1:"}) {
        std::string line = "2026-12-14 08:00:00,123 ERROR [main] c.a.Svc - ";
        while (line.size() < kMessageLineBytes) {
            line += unit;
        }
        lines.push_back(line);
    }
    std::array<char, kTemplateBytes> out;
    for (auto _ : State) {
        std::size_t total = 0;
        for (const std::string& line : lines) {
            total += MessageTemplate(line, FindLevelToken(line), out);
        }
        benchmark::DoNotOptimize(total);
    }
    PerLine(State, lines.size(), lines.size() * kMessageLineBytes);
}
BENCHMARK(BM_MessageTemplateHostile);

// Every line of the service log walked into a table, errors and above
// (Least 4) to debug and above (Least 1): the level walk, the masking, the
// look-up and the times, on one thread.
void BM_TemplateWalk(benchmark::State& State) {
    const std::string& text = ServiceLines();
    TEntryShape shape;
    TTimeForm form;
    ForEachLine(std::string_view(text).substr(0, 64 << 10), [&](std::string_view Line) {
        shape.Learn(Line);
        form.Learn(Line);
    });
    const auto least = static_cast<ELevel>(State.range(0));
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    TTemplateTable table;
    for (auto _ : State) {
        table.Clear();
        TTemplateWalk walk(shape, form, least);
        benchmark::DoNotOptimize(walk.Walk(data, 0, text.size(), text.size(), 1, table));
    }
    State.counters["templates"] = static_cast<double>(table.Templates());
    PerLine(State, LineCount(text), text.size());
}
BENCHMARK(BM_TemplateWalk)->Arg(4)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

// The pass as vortelle-cat runs it, 2 MiB pieces, on 1 to 8 threads.
void BM_SummaryPass(benchmark::State& State) {
    const std::string& text = ServiceLines();
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    constexpr std::size_t kPiece = std::size_t{2} << 20;
    std::size_t memory = 0;
    for (auto _ : State) {
        TSummaryPass pass(ELevel::Warning, TSummaryPass::kDefaultLearnBytes,
                          static_cast<unsigned>(State.range(0)));
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            pass.Feed({data + at, std::min(kPiece, text.size() - at)});
        }
        pass.Finish();
        memory = std::max(memory, pass.MemoryBytes());
    }
    State.counters["table_KiB"] = static_cast<double>(memory) / 1024;
    PerLine(State, LineCount(text), text.size());
}
BENCHMARK(BM_SummaryPass)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The table at its bound, every template as long as a template may be,
// and as many more beyond it: what it takes at most.
void BM_TableAtItsBound(benchmark::State& State) {
    std::size_t memory = 0;
    for (auto _ : State) {
        TTemplateTable table;
        std::string name(kTemplateBytes, 'm');
        for (std::size_t i = 0; i < 2 * TTemplateTable::kDefaultMaxTemplates; ++i) {
            std::snprintf(name.data(), 16, "%015zu", i);
            table.Add(name, ELevel::Error, i + 1);
        }
        memory = table.MemoryBytes();
        benchmark::DoNotOptimize(table.Templates());
    }
    State.counters["table_MiB"] = static_cast<double>(memory) / (1 << 20);
}
BENCHMARK(BM_TableAtItsBound)->Unit(benchmark::kMillisecond);

// The worst log for the table's memory: every head line a message of its
// own, as long as a template may be (words of letters, which no mask
// shortens), in 2 MiB pieces on 8 threads; the peak of the tables' memory.
void BM_SummaryPassAllDistinct(benchmark::State& State) {
    std::string text;
    for (std::uint64_t i = 0; text.size() < (std::size_t{64} << 20); ++i) {
        std::string words;
        for (std::uint64_t k = i; words.size() < kTemplateBytes + 8;) {
            words += static_cast<char>('a' + k % 26);
            k = k / 26 + 7 * words.size();
            if (words.size() % 6 == 5) {
                words += ' ';
            }
        }
        text += "2026-12-14 08:00:00,123 ERROR [main] c.a.Svc - " + words + "\n";
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    constexpr std::size_t kPiece = std::size_t{2} << 20;
    std::size_t memory = 0;
    for (auto _ : State) {
        TSummaryPass pass(ELevel::Warning, TSummaryPass::kDefaultLearnBytes,
                          static_cast<unsigned>(State.range(0)));
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            pass.Feed({data + at, std::min(kPiece, text.size() - at)});
            memory = std::max(memory, pass.MemoryBytes());
        }
        pass.Finish();
        memory = std::max(memory, pass.MemoryBytes());
        State.counters["templates"] = static_cast<double>(pass.Table().Templates());
    }
    State.counters["table_peak_MiB"] = static_cast<double>(memory) / (1 << 20);
    PerLine(State, LineCount(text), text.size());
}
BENCHMARK(BM_SummaryPassAllDistinct)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 1 GiB service log decrypted in 2 MiB pieces and summed up on Threads
// threads, with the peak of the tables' memory.
void BM_ServiceLogSummary(benchmark::State& State) {
    const std::uint64_t size = static_cast<std::uint64_t>(State.range(0));
    const auto path = bench::MakeServiceLog(size);
    std::size_t memory = 0;
    std::vector<std::uint8_t> buffer(std::size_t{2} << 20);
    for (auto _ : State) {
        std::ifstream in(path, std::ios::binary);
        TLogDecryptor decryptor(bench::kPassphrase, "", "SHA1");
        TSummaryPass pass(ELevel::Warning, TSummaryPass::kDefaultLearnBytes,
                          static_cast<unsigned>(State.range(1)));
        while (in) {
            in.read(reinterpret_cast<char*>(buffer.data()),
                    static_cast<std::streamsize>(buffer.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            const std::size_t plain = decryptor.Update({buffer.data(), got}, {buffer.data(), got});
            pass.Feed({buffer.data(), plain});
            memory = std::max(memory, pass.MemoryBytes());
        }
        std::array<std::uint8_t, 16> tail;
        pass.Feed({tail.data(), decryptor.Finish(tail)});
        pass.Finish();
        memory = std::max(memory, pass.MemoryBytes());
        State.counters["templates"] = static_cast<double>(pass.Table().Templates());
    }
    State.counters["table_peak_KiB"] = static_cast<double>(memory) / 1024;
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * size));
}
BENCHMARK(BM_ServiceLogSummary)
    ->Args({std::int64_t{1} << 30, 8})
    ->Args({std::int64_t{16} << 20, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
} // namespace vortelle

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-log") == 0) {
        const auto path = vortelle::bench::MakeServiceLog(std::stoull(argv[2]));
        std::printf("%s\n", path.string().c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
