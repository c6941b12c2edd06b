// The timeline of a large log once its index is complete: from the time
// buckets' full snapshot to the picture on screen (the model's build, then a
// paint of the Qt dialog's picture into an image), for a 1 GiB log written
// in order, one whose writers interleave, and one whose clock jumps; and what
// the timeline keeps, which is the same whatever the log's size.

#include "app/Application.h"
#include "app/TimelineDialog.h"
#include "logcore/TimeBuckets.h"
#include "view/MemoTimes.h"
#include "view/Timeline.h"

#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vortelle {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
// 2026-12-14 00:00 on the civil scale.
constexpr std::int64_t kStart = std::int64_t{20801} * 86400 * 1000000;

enum class EShape { Ordered, Interleaved, ClockJump };

// The buckets of a log of Extent bytes with an entry every 120 bytes over a
// day, as the level pass fills them: in order; with four writers whose times
// differ by up to 2 s; or with the clock set back 6 hours halfway.
std::unique_ptr<TTimeBuckets> FullBuckets(std::uint64_t Extent, EShape Shape) {
    auto buckets = std::make_unique<TTimeBuckets>(Extent);
    const std::uint64_t entries = Extent / 120;
    const std::int64_t day = std::int64_t{86400} * 1000000;
    std::mt19937_64 random(42);
    std::vector<TTimedEntry> chunk;
    chunk.reserve(65536);
    for (std::uint64_t i = 0; i < entries; ++i) {
        std::int64_t micros = kStart + static_cast<std::int64_t>(static_cast<double>(i) /
                                                                 static_cast<double>(entries) *
                                                                 static_cast<double>(day));
        if (Shape == EShape::Interleaved) {
            micros += static_cast<std::int64_t>(random() % 2000000);
        } else if (Shape == EShape::ClockJump && i > entries / 2) {
            micros -= day / 4;
        }
        const std::uint64_t roll = random() % 100;
        const ELevel level = roll < 2 ? ELevel::Error : roll < 7 ? ELevel::Warning : ELevel::Info;
        chunk.push_back({i * 120, level, micros});
        if (chunk.size() == chunk.capacity()) {
            buckets->Add(chunk);
            chunk.clear();
        }
    }
    buckets->Add(chunk);
    buckets->SetComplete(true);
    return buckets;
}

void BM_TimelineOnScreen(benchmark::State& State) {
    const auto shape = static_cast<EShape>(State.range(0));
    const std::unique_ptr<TTimeBuckets> buckets = FullBuckets(kGiB, shape);
    TTimelineDialog dialog(
        nullptr, [&](TTimelineModel& Timeline) { Timeline.Update(buckets.get(), std::nullopt); },
        [](std::int64_t, std::size_t) {});
    dialog.resize(800, 220);
    dialog.Refresh();
    QWidget* const picture = dialog.findChild<QWidget*>(QStringLiteral("pbxTimeline"));
    picture->resize(780, 180);
    QImage image(picture->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State) {
        // A complete index: the whole snapshot taken and built again.
        dialog.Clear();
        dialog.Refresh();
        picture->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    State.counters["bars"] = static_cast<double>(dialog.Model().Timeline().Bars().size());
    State.counters["buckets_bytes"] = static_cast<double>(buckets->MemoryBytes());
}
BENCHMARK(BM_TimelineOnScreen)
    ->ArgName("shape")
    ->Arg(static_cast<int>(EShape::Ordered))
    ->Arg(static_cast<int>(EShape::Interleaved))
    ->Arg(static_cast<int>(EShape::ClockJump))
    ->Unit(benchmark::kMillisecond);

// The model's build alone, from logs of 1 MiB to 1 GiB: the same work and
// the same memory whatever the size, once the log fills every bucket.
void BM_TimelineBuild(benchmark::State& State) {
    const std::unique_ptr<TTimeBuckets> buckets =
        FullBuckets(std::uint64_t{1} << State.range(0), EShape::Ordered);
    for (auto _ : State) {
        const std::vector<TTimeBucket> snapshot = buckets->Snapshot();
        const TTimeline timeline(snapshot, 780);
        benchmark::DoNotOptimize(timeline.Picture(180, std::nullopt).Pieces.data());
    }
    const std::vector<TTimeBucket> snapshot = buckets->Snapshot();
    const TTimeline timeline(snapshot, 780);
    State.counters["kept_bytes"] = static_cast<double>(
        snapshot.size() * sizeof(TTimeBucket) + timeline.Bars().size() * sizeof(TTimelineBar));
}
BENCHMARK(BM_TimelineBuild)
    ->ArgName("log_bytes_log2")
    ->Arg(20)
    ->Arg(25)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond);

// The memo's times, built on the window's thread when the timeline first
// asks: a text at the Qt memo's limits (2 MiB of 84-unit lines, 25,000 of
// them), heads with ISO times and levels, a stack trace line now and then.
void BM_MemoTimes(benchmark::State& State) {
    std::u16string text;
    std::mt19937_64 random(7);
    for (int line = 0; line < 25000; ++line) {
        char head[128];
        const int second = line / 4;
        std::snprintf(head, sizeof head,
                      "2026-12-14 %02d:%02d:%02d.%03d %-5s [worker-%d] GET /api/orders/%d 200 %d "
                      "ms\n",
                      9 + second / 3600, second / 60 % 60, second % 60, line % 1000,
                      random() % 50 == 0 ? "ERROR" : "INFO", static_cast<int>(random() % 8),
                      static_cast<int>(random() % 10000), static_cast<int>(random() % 200));
        text.append(head, head + std::strlen(head));
        if (line % 50 == 0) {
            text += u"    at com.shop.pay.Gateway.call(Gateway.java:42)\n";
        }
    }
    for (auto _ : State) {
        const TMemoTimes times(text);
        benchmark::DoNotOptimize(&times);
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) *
                            static_cast<std::int64_t>(text.size() * 2));
}
BENCHMARK(BM_MemoTimes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vortelle

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    vortelle::TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
