// The times of a large log: the service log of the large-view benchmarks
// (bench::MakeServiceLog, several services' timestamp forms in one file) and
// a log of one form (bench::MakeFilterLog), on
// the workers of this process's processors, from the page cache. Interleaved,
// the median of five of each: the index alone (TLogIndexer without levels),
// the level pass without times and the level pass recording the times into
// the log's time buckets; then going to a time (SeekTime through the
// buckets) at times spread over the log, the median and the worst. Run it
// under `taskset -c 0,1` for two processors.

#include "BenchLogs.h"
#include "logcore/ChunkRunner.h"
#include "logcore/ChunkTimes.h"
#include "logcore/EntryLevels.h"
#include "logcore/LevelPass.h"
#include "logcore/LogIndexer.h"
#include "logcore/TimeSeek.h"
#include "sysutil/File.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::duration Duration) {
    return std::chrono::duration<double, std::milli>(Duration).count();
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

template <class TJob> void WaitFinished(const TJob& Job) {
    while (!Job.Finished()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void LogTimes(benchmark::State& State, std::filesystem::path (*MakeLog)(std::uint64_t)) {
    const auto size = static_cast<std::uint64_t>(State.range(0));
    const std::filesystem::path file = MakeLog(size);
    const auto document = std::make_shared<const TLogDocument>(
        std::make_unique<TFile>(file, TFileSharing::Shared), 1252, ByteString(bench::kPassphrase));
    TTimeForm form;
    const TEntryShape shape = LearnEntryShape(*document, &form);
    for (auto _ : State) {
        std::vector<double> indexes;
        std::vector<double> levels;
        std::vector<double> times;
        std::shared_ptr<TTimeBuckets> buckets;
        for (int round = 0; round < 5; ++round) {
            {
                const TClock::time_point start = TClock::now();
                const TLogIndexer index(document, TLogIndexer::kChunkBytes, false);
                WaitFinished(index);
                indexes.push_back(Milliseconds(TClock::now() - start));
            }
            for (const bool withTimes : {false, true}) {
                const std::shared_ptr<TLevelRanges> ranges = TLevelPass::NewRanges(*document);
                buckets = std::make_shared<TTimeBuckets>(size);
                const TClock::time_point start = TClock::now();
                const TLevelPass pass(document, shape, ranges, TLevelPass::kChunkBytes,
                                      withTimes
                                          ? std::make_shared<TTimeRecorder>(
                                                form, buckets, TLevelPass::ChunkCount(*document))
                                          : nullptr);
                WaitFinished(pass);
                (withTimes ? times : levels).push_back(Milliseconds(TClock::now() - start));
                if (pass.Error()) {
                    State.SkipWithError("the level pass failed");
                    return;
                }
            }
        }
        // Going to times spread from the log's least to its greatest time.
        const std::optional<TLogTimes> span = LogTimesOf(buckets->Snapshot());
        if (!buckets->Complete() || !span) {
            State.SkipWithError("no times recorded");
            return;
        }
        std::vector<double> seeks;
        for (int i = 0; i <= 20; ++i) {
            TTimeQuery query;
            query.Value.Micros = span->Min + (span->Max - span->Min) / 20 * i;
            query.Precision = ETimePrecision::Fraction;
            query.FractionDigits = 3;
            query.HasDate = true;
            const TClock::time_point start = TClock::now();
            const TTimeSeek seek = SeekTime(*document, form, *buckets, query);
            seeks.push_back(Milliseconds(TClock::now() - start));
            if (seek.Outcome != TTimeSeek::EOutcome::Found) {
                State.SkipWithError("a time within the log was not found");
                return;
            }
        }
        std::uint64_t entries = 0;
        for (const TTimeBucket& bucket : buckets->Snapshot()) {
            entries += bucket.Entries();
        }
        State.counters["workers"] = TChunkRunner::ThreadCount();
        State.counters["index_ms"] = Median(indexes);
        State.counters["level_pass_ms"] = Median(levels);
        State.counters["level_pass_times_ms"] = Median(times);
        State.counters["times_per_levels"] = Median(times) / Median(levels);
        State.counters["times_pass_per_index"] = Median(times) / Median(indexes);
        State.counters["timed_entries"] = static_cast<double>(entries);
        State.counters["buckets_bytes"] = static_cast<double>(buckets->MemoryBytes());
        State.counters["go_to_time_ms"] = Median(seeks);
        State.counters["go_to_time_worst_ms"] = *std::max_element(seeks.begin(), seeks.end());
    }
}
std::filesystem::path ServiceLog(std::uint64_t Size) {
    return bench::MakeServiceLog(Size);
}

// The service log: about ten timestamp forms, lines of a stack trace without.
void BM_LogTimes(benchmark::State& State) {
    LogTimes(State, ServiceLog);
}
BENCHMARK(BM_LogTimes)
    ->Arg(std::int64_t{16} << 20)
    ->Arg(std::int64_t{1} << 30)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A log of one form, every line timed (bench::MakeFilterLog).
void BM_LogTimesOneForm(benchmark::State& State) {
    LogTimes(State, bench::MakeFilterLog);
}
BENCHMARK(BM_LogTimesOneForm)
    ->Arg(std::int64_t{16} << 20)
    ->Arg(std::int64_t{1} << 30)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vortelle

BENCHMARK_MAIN();
