// The workers of background work: one per processor the process may run on
// (at least two), and the chunk pool's bound on the memory of the chunks in
// flight however many workers run.

#include "logcore/ChunkRunner.h"
#include "logcore/ChunkPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sched.h>
#endif

namespace vortelle {
namespace {

void WaitFinished(const TChunkRunner& Runner) {
    while (!Runner.Finished()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

TEST(ChunkRunnerTest, AWorkerForEveryProcessorAndAtLeastTwo) {
    struct TCase {
        int Processors;
        int Threads;
    };
    const TCase cases[] = {{0, 2}, {1, 2},   {2, 2},   {3, 3},    {4, 4},
                           {5, 5}, {15, 15}, {64, 64}, {256, 256}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Processors);
        EXPECT_EQ(TChunkRunner::ThreadCountFor(c.Processors), c.Threads);
    }
}

TEST(ChunkRunnerTest, StartsTheWorkersAskedForOrOnePerProcessorButNoMoreThanChunks) {
    struct TCase {
        std::uint64_t Chunks;
        std::optional<int> Asked;
        int Started;
    };
    const int all = TChunkRunner::ThreadCount();
    const TCase cases[] = {
        {1000, std::nullopt, all}, {1000, 7, 7}, {1000, 1, 1}, {3, 7, 3}, {0, 5, 1}, {1000, 0, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Chunks << " chunks, " << c.Asked.value_or(-1));
        std::atomic<std::uint64_t> done{0};
        TChunkRunner runner;
        runner.Start(
            c.Chunks,
            [&done](std::uint64_t) {
                done.fetch_add(1);
                return false;
            },
            c.Asked);
        EXPECT_EQ(runner.Threads(), c.Started);
        WaitFinished(runner);
        EXPECT_EQ(done.load(), c.Chunks);
    }
}

#ifndef _WIN32
// The processors of the calling thread's affinity mask, as `taskset` sets
// them for a whole process: a thread of its own is restricted, so the test
// process keeps its own mask.
TEST(ChunkRunnerTest, ProcessorsAreThoseOfTheAffinityMask) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) {
            cpus.push_back(cpu);
        }
    }
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(TChunkRunner::ProcessorCount(), static_cast<int>(cpus.size()));
    for (const std::size_t keep : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        if (keep > cpus.size()) {
            break;
        }
        SCOPED_TRACE(keep);
        int processors = -1;
        int threads = -1;
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < keep; ++i) {
                CPU_SET(cpus[i], &set);
            }
            if (::sched_setaffinity(0, sizeof set, &set) == 0) {
                processors = TChunkRunner::ProcessorCount();
                threads = TChunkRunner::ThreadCount();
            }
        }).join();
        EXPECT_EQ(processors, static_cast<int>(keep));
        EXPECT_EQ(threads, std::max(static_cast<int>(keep), 2));
    }
}
#endif

// Workers that each hold a chunk of Units units of text while others take
// theirs: the most chunks held at once, and the pool's chunks made.
struct TInFlight {
    std::size_t Most = 0;
    std::size_t Made = 0;
    std::uint64_t Done = 0;
};

TInFlight RunHoldingChunks(std::size_t Budget, std::size_t MinChunks, std::size_t Units,
                           int Workers, std::uint64_t Chunks) {
    TChunkPool pool(Budget, MinChunks);
    std::atomic<std::size_t> held{0};
    std::atomic<std::size_t> most{0};
    std::atomic<std::uint64_t> done{0};
    TChunkRunner runner;
    runner.Start(
        Chunks,
        [&](std::uint64_t) {
            const TChunkPool::TLease lease = pool.Take();
            lease->Text->assign(Units, u'x');
            const std::size_t now = held.fetch_add(1) + 1;
            std::size_t seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Gives the other workers the chance to take chunks meanwhile, so
            // an unbounded pool shows more in flight than its budget holds.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            while (held.load() < static_cast<std::size_t>(Workers) &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            held.fetch_sub(1);
            done.fetch_add(1);
            return false;
        },
        Workers);
    WaitFinished(runner);
    return {most.load(), pool.Made(), done.load()};
}

TEST(ChunkPoolTest, TheChunksInFlightStayWithinTheBudgetHoweverManyWorkersRun) {
    constexpr std::size_t kUnits = 64 << 10;
    // The text's capacity may round up the size asked for.
    TTextChunk probe;
    probe.Text->assign(kUnits, u'x');
    const std::size_t footprint = TChunkPool::Footprint(probe);
    struct TCase {
        std::size_t Budget;
        std::size_t MinChunks;
        int Workers;
        std::size_t Most;
    };
    const TCase cases[] = {
        {3 * footprint, 2, 8, 3},
        {5 * footprint + footprint / 2, 1, 12, 5},
        {64 * footprint, 2, 6, 6},
        // The chunks made whatever the budget: the job goes on.
        {1, 2, 8, 2},
        {1, 0, 8, 1},
        {3 * footprint, TChunkPool::kMinChunks, 12, TChunkPool::kMinChunks},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Budget << " bytes, at least " << c.MinChunks << ", "
                                        << c.Workers << " workers");
        const TInFlight run = RunHoldingChunks(c.Budget, c.MinChunks, kUnits, c.Workers, 64);
        EXPECT_EQ(run.Done, 64u);
        EXPECT_LE(run.Most, c.Most);
        EXPECT_LE(run.Made, c.Most);
    }
}

} // namespace
} // namespace vortelle
