// The time of every line: TTimeForm::TimeOf over the service log of the
// large-view benchmarks (several services' layouts in one file, the form
// learnt from lines all along it), and over logs of one form each, the JSON
// field that is looked for along the line among them; per line, read alone
// and read in file order through a TTimeMemo.

#include "BenchLogs.h"
#include "logcore/LogTime.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vortelle {
namespace {

template <class TEach> void ForEachLine(const std::string& Text, TEach&& Each) {
    std::size_t at = 0;
    while (at < Text.size()) {
        std::size_t end = Text.find('\n', at);
        if (end == std::string::npos) {
            end = Text.size();
        }
        std::size_t stop = end;
        if (stop > at && Text[stop - 1] == '\r') {
            --stop;
        }
        Each(std::string_view(Text).substr(at, stop - at));
        at = end + 1;
    }
}

const std::string& ServiceLines() {
    static const std::string text = [] {
        bench::TServiceLog log(1);
        std::string all;
        while (all.size() < (std::size_t{16} << 20)) {
            all += log.Next();
        }
        return all;
    }();
    return text;
}

// Lines of one form: Number-th line's head written by Format from a time.
std::string OneForm(const char* Format) {
    std::string all;
    char line[256];
    for (unsigned i = 0; all.size() < (std::size_t{8} << 20); ++i) {
        const unsigned s = i / 7;
        std::snprintf(line, sizeof line, Format, (s / 3600) % 24, (s / 60) % 60, s % 60, i % 1000);
        all += line;
        all += " GET /api/items responded 200 in 12 ms user=u1234\n";
    }
    return all;
}

TTimeForm Learnt(const std::string& Text) {
    TTimeForm form(2026);
    std::size_t lines = 0;
    ForEachLine(Text, [&](std::string_view Line) {
        // Samples from all along the log, as the viewer takes them.
        if (lines++ % 64 == 0) {
            form.Learn(Line);
        }
    });
    return form;
}

// Every line's time, each read alone or (Memo) in order through one memo.
void TimeEveryLine(benchmark::State& State, const std::string& Text, bool Memo) {
    const TTimeForm form = Learnt(Text);
    std::size_t lines = 0;
    std::size_t timed = 0;
    for (auto _ : State) {
        lines = 0;
        timed = 0;
        std::int64_t sum = 0;
        TTimeMemo memo;
        ForEachLine(Text, [&](std::string_view Line) {
            ++lines;
            if (const auto time = Memo ? form.TimeOf(Line, memo) : form.TimeOf(Line)) {
                ++timed;
                sum += time->Micros;
            }
        });
        benchmark::DoNotOptimize(sum);
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Text.size()));
    State.counters["ns/line"] =
        benchmark::Counter(static_cast<double>(lines * State.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    State.counters["timed%"] =
        lines == 0 ? 0.0 : 100.0 * static_cast<double>(timed) / static_cast<double>(lines);
}

void BM_ServiceTimeOf(benchmark::State& State) {
    TimeEveryLine(State, ServiceLines(), State.range(0) != 0);
}
BENCHMARK(BM_ServiceTimeOf)->ArgName("memo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IsoTimeOf(benchmark::State& State) {
    static const std::string text = OneForm("2026-12-14 %02u:%02u:%02u.%03u INFO [main] c.e.Api -");
    TimeEveryLine(State, text, State.range(0) != 0);
}
BENCHMARK(BM_IsoTimeOf)->ArgName("memo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZonedIsoTimeOf(benchmark::State& State) {
    static const std::string text = OneForm("2026-12-14T%02u:%02u:%02u.%03u+01:00 INFO");
    TimeEveryLine(State, text, State.range(0) != 0);
}
BENCHMARK(BM_ZonedIsoTimeOf)->ArgName("memo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SyslogTimeOf(benchmark::State& State) {
    static const std::string text = OneForm("Dec 14 %02u:%02u:%02u host app[%u]:");
    TimeEveryLine(State, text, State.range(0) != 0);
}
BENCHMARK(BM_SyslogTimeOf)->ArgName("memo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_JsonFieldTimeOf(benchmark::State& State) {
    static const std::string text =
        OneForm("{\"level\":\"info\",\"logger\":\"api\",\"thread\":\"main\",\"time\":\"2026-12-14T%"
                "02u:%02u:%02u.%03uZ\",\"msg\":\"x\"}");
    TimeEveryLine(State, text, State.range(0) != 0);
}
BENCHMARK(BM_JsonFieldTimeOf)->ArgName("memo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vortelle

BENCHMARK_MAIN();
