// The overview's ticks: buckets over a log of any size in a fixed few bytes,
// each unit in the bucket whose range holds it, set from many threads at
// once, and cleared by kind.

#include "logcore/OverviewTicks.h"
#include "logcore/RowModel.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vortelle
