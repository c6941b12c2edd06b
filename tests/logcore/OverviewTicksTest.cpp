// The overview's ticks: buckets over a log of any size in a fixed few bytes,
// each unit in the bucket whose range holds it, set from many threads at
// once, and cleared by kind.

#include "logcore/OverviewTicks.h"
#include "logcore/RowModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vortelle {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(OverviewTicksTest, BucketsCoverTheExtentInOrderWithinSixteenKibibytesWhateverItsSize) {
    for (const std::uint64_t extent :
         {std::uint64_t{1}, std::uint64_t{100}, std::uint64_t{8192}, std::uint64_t{8193}, 5 * kGiB,
          700 * kGiB, std::uint64_t{1} << 62}) {
        SCOPED_TRACE("extent " + std::to_string(extent));
        const TOverviewTicks ticks(extent);
        EXPECT_LE(ticks.MemoryBytes(), std::size_t{16} << 10);
        EXPECT_LE(ticks.Buckets(), TOverviewTicks::kBuckets);
        EXPECT_EQ(ticks.FirstUnit(0), 0U);
        EXPECT_EQ(ticks.FirstUnit(ticks.Buckets()), extent);
        // Each bucket's first and last unit fall in it, and the buckets
        // follow one another without a gap.
        for (std::size_t bucket = 0; bucket < ticks.Buckets(); bucket += 1 + bucket / 3) {
            const std::uint64_t first = ticks.FirstUnit(bucket);
            const std::uint64_t end = ticks.FirstUnit(bucket + 1);
            ASSERT_LT(first, end) << "bucket " << bucket;
            EXPECT_EQ(ticks.BucketOf(first), bucket);
            EXPECT_EQ(ticks.BucketOf(end - 1), bucket);
        }
        EXPECT_EQ(ticks.BucketOf(extent + 5), ticks.Buckets() - 1);
    }
}

TEST(OverviewTicksTest, TicksOfEveryKindAreSetFromManyThreadsAndClearedByKind) {
    TOverviewTicks ticks(1000, 100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ticks, t] {
            for (std::uint64_t unit = static_cast<std::uint64_t>(t); unit < 1000; unit += 40) {
                ticks.Add(ETick::Match, unit);
                ticks.Add(t % 2 == 0 ? ETick::Error : ETick::Warning, unit);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t bucket = 0; bucket < 100; ++bucket) {
        SCOPED_TRACE("bucket " + std::to_string(bucket));
        // Units 40k to 40k+3 were set, each by its thread: every fourth bucket.
        const std::uint8_t expected =
            bucket % 4 == 0
                ? TickBit(ETick::Match) | TickBit(ETick::Error) | TickBit(ETick::Warning)
                : 0;
        EXPECT_EQ(ticks.Bits(bucket), expected);
    }
    ticks.Clear(ETick::Match);
    EXPECT_EQ(ticks.Bits(0), TickBit(ETick::Error) | TickBit(ETick::Warning));
    EXPECT_EQ(ticks.Bits(1), 0);
}

// The large view's ruler buckets a log's bytes and places them by the row
// model's bar value: the byte's bar value runs with its bucket.
TEST(OverviewTicksTest, TheBarValueOfABucketsFirstByteGrowsWithTheBucketOnAMultiGibibyteLog) {
    struct TNoRows final : TRowSource {
        TParagraphRows ParagraphRows(std::uint64_t Start) const override {
            return {Start, Start + 1, false, 1};
        }
        std::uint64_t ParagraphStartAt(std::uint64_t Offset) const override { return Offset; }
        double RowHeight(TRowPos /*Row*/) const override { return 1; }
    } source;
    const std::uint64_t size = 6 * kGiB + 12345;
    TRowModel rows(source);
    rows.Open(size);
    const TOverviewTicks ticks(size);
    int before = -1;
    for (std::size_t bucket = 0; bucket < ticks.Buckets(); ++bucket) {
        const int value = rows.BarValueAt(ticks.FirstUnit(bucket));
        ASSERT_GT(value, before) << "bucket " << bucket;
        before = value;
    }
    EXPECT_EQ(rows.BarValueAt(size), rows.BarMaximum());
}

// Errors and warnings are counted per bucket up to kMaxCount, from many
// threads at once without losing one below it; matches and marks are a bit.
// A kind's count and bit leave the others alone, cleared or not.
TEST(OverviewTicksTest, ErrorsAndWarningsAreCountedAndSaturateWhileMatchesAndMarksAreABit) {
    TOverviewTicks ticks(400, 4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ticks] {
            // Bucket 0: 30 errors a thread; bucket 1: 100 warnings a thread.
            for (std::uint64_t unit = 0; unit < 30; ++unit) {
                ticks.Add(ETick::Error, unit);
            }
            for (std::uint64_t unit = 100; unit < 200; ++unit) {
                ticks.Add(ETick::Warning, unit);
                ticks.Add(ETick::Match, unit);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ticks.Count(0, ETick::Error), 120U);
    EXPECT_EQ(ticks.Count(0, ETick::Warning), 0U);
    EXPECT_EQ(ticks.Count(1, ETick::Warning), TOverviewTicks::kMaxCount);
    EXPECT_EQ(ticks.Count(1, ETick::Match), 1U);
    EXPECT_EQ(ticks.Count(1, ETick::Error), 0U);

    struct TCase {
        const char* Name;
        ETick Kind;
        unsigned Count;
        unsigned Expected;
    };
    for (const TCase c :
         {TCase{"a count added at once", ETick::Error, 100, 100},
          TCase{"past the most", ETick::Warning, 1000, TOverviewTicks::kMaxCount},
          TCase{"a bit counts one", ETick::Mark, 5, 1}, TCase{"nothing", ETick::Error, 0, 0}}) {
        SCOPED_TRACE(c.Name);
        TOverviewTicks one(10, 1);
        one.Add(c.Kind, 3, c.Count);
        one.Add(c.Kind, 4, c.Count);
        EXPECT_EQ(one.Count(0, c.Kind),
                  std::min(2 * c.Expected, c.Kind == ETick::Mark ? 1U : TOverviewTicks::kMaxCount));
        EXPECT_EQ((one.Bits(0) & TickBit(c.Kind)) != 0, c.Expected > 0);
    }

    // Each count and bit at its most, then one kind cleared at a time.
    TOverviewTicks full(10, 1);
    for (const ETick kind : {ETick::Error, ETick::Warning, ETick::Match, ETick::Mark}) {
        full.Add(kind, 0, 1000);
    }
    EXPECT_EQ(full.Bits(0), 0x0F);
    full.Clear(ETick::Error);
    EXPECT_EQ(full.Count(0, ETick::Error), 0U);
    EXPECT_EQ(full.Count(0, ETick::Warning), TOverviewTicks::kMaxCount);
    EXPECT_EQ(full.Count(0, ETick::Match), 1U);
    full.Clear(ETick::Mark);
    EXPECT_EQ(full.Count(0, ETick::Mark), 0U);
    EXPECT_EQ(full.Count(0, ETick::Warning), TOverviewTicks::kMaxCount);
    EXPECT_EQ(full.Bits(0), TickBit(ETick::Warning) | TickBit(ETick::Match));
    EXPECT_EQ(full.Counts(0), (TOverviewTicks::TCounts{0, TOverviewTicks::kMaxCount, 1, 0}));
}

// A ruler's counts of the largest log fit in 16 KiB, object included, and are
// still finer than a screen of 1,200 pixels.
TEST(OverviewTicksTest, TheCountsOfAnyLogKeepWithinSixteenKibibytes) {
    const TOverviewTicks ticks(std::uint64_t{1} << 62);
    EXPECT_LE(ticks.MemoryBytes(), std::size_t{16} << 10);
    EXPECT_GE(ticks.Buckets(), std::size_t{2400});
    EXPECT_GE(ticks.MemoryBytes(), ticks.Buckets() * 2) << "two bytes a bucket";
}

} // namespace
} // namespace vortelle
