// CountBreaks per break tier (GB/s), on decrypted text as
// the index meets it: lines of 20 to 200 bytes ending in LF or CR LF, in a
// buffer that fits the cache (a chunk the index counts) and one that does
// not. The tier is pinned for each family, so one run gives the ratios.

#include "crypto/CpuFeatures.h"
#include "logcore/LineBreaks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vortelle {
namespace {

std::vector<std::uint8_t> TextLines(std::size_t Size) {
    std::mt19937 random(3);
    std::vector<std::uint8_t> bytes(Size + 1, 'x');
    std::size_t i = 0;
    while (i < Size) {
        const std::size_t line = 20 + random() % 181;
        for (std::size_t j = 0; j < line && i < Size; ++j, ++i) {
            bytes[i] = static_cast<std::uint8_t>(' ' + random() % 95);
        }
        if (random() % 2 == 0 && i < Size) {
            bytes[i++] = '\r';
        }
        if (i < Size) {
            bytes[i++] = '\n';
        }
    }
    return bytes;
}

bool Available(TBreakTier Tier) {
    const auto& tiers = AvailableBreakTiers();
    return std::find(tiers.begin(), tiers.end(), Tier) != tiers.end();
}

void BM_CountBreaks(benchmark::State& State, TBreakTier Tier) {
    if (!Available(Tier)) {
        State.SkipWithError("this processor lacks the tier");
        return;
    }
    const testing_seam::TScopedBreakTier pin(Tier);
    const auto size = static_cast<std::size_t>(State.range(0));
    const std::vector<std::uint8_t> bytes = TextLines(size);
    for (auto _ : State) {
        benchmark::DoNotOptimize(CountBreaks(bytes.data(), size));
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) *
                            static_cast<std::int64_t>(size));
}

// 256 KiB: a chunk in the cache; 64 MiB: from memory.
BENCHMARK_CAPTURE(BM_CountBreaks, portable, TBreakTier::Portable)->Arg(1 << 18)->Arg(1 << 26);
BENCHMARK_CAPTURE(BM_CountBreaks, avx2, TBreakTier::Avx2)->Arg(1 << 18)->Arg(1 << 26);
BENCHMARK_CAPTURE(BM_CountBreaks, avx512, TBreakTier::Avx512)->Arg(1 << 18)->Arg(1 << 26);

} // namespace
} // namespace vortelle

BENCHMARK_MAIN();
