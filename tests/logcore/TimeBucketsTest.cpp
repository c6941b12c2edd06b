/*
 * Checks the counts and times kept for equal stretches of a log, where an entry's position picks
 * its bucket and its level and time update it. Entries may be added in any order and from several
 * threads, and the result must not depend on that. The mapping between positions and buckets is
 * tested both ways, from tiny extents to ones beyond 2^63.
 */
#include "logcore/TimeBuckets.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vortelle {
namespace {

TEST(TimeBucketsTest, EntriesCountByLevelAndKeepTheirFirstLeastAndGreatestTimes) {
    TTimeBuckets buckets(1000, 10); // 100 units a bucket
    // The second chunk's entries come first, as workers finish out of order.
    const std::vector<TTimedEntry> later = {{150, ELevel::Warning, 70}, {190, ELevel::Info, 40}};
    const std::vector<TTimedEntry> earlier = {{100, ELevel::Fatal, 50},
                                              {120, ELevel::Error, 90},
                                              {130, ELevel::None, 60},
                                              {999, ELevel::Debug, 5}};
    buckets.Add(later);
    buckets.Add(earlier);
    // Bucket 1 covers positions 100 to 199: Fatal and Error make 2, Warning 1, Info and None 2.
    // The first time is 50, that of position 100, though it was added later; 40 and 90 are the
    // least and the greatest.
    EXPECT_EQ(buckets.At(1), (TTimeBucket{2, 1, 2, 50, 40, 90}));
    EXPECT_EQ(buckets.At(9), (TTimeBucket{0, 0, 1, 5, 5, 5}));
    EXPECT_EQ(buckets.At(0).Entries(), 0U);
    EXPECT_EQ(buckets.Snapshot().size(), 10U);
    // Adding entries never marks the buckets complete; that takes SetComplete, and Clear takes it
    // back.
    EXPECT_FALSE(buckets.Complete());
    buckets.SetComplete(true);
    EXPECT_TRUE(buckets.Complete());
    buckets.Clear();
    EXPECT_EQ(buckets.At(1).Entries(), 0U);
    EXPECT_FALSE(buckets.Complete());
}

TEST(TimeBucketsTest, BucketsCoverTheExtentWithoutGapsAndStayFixedInSize) {
    for (const std::uint64_t extent : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{1} << 40,
                                       (std::uint64_t{1} << 63) + 3}) {
        SCOPED_TRACE(extent);
        const TTimeBuckets buckets(extent);
        EXPECT_EQ(buckets.FirstUnit(0), 0U);
        EXPECT_EQ(buckets.FirstUnit(buckets.Buckets()), buckets.Extent());
        for (std::size_t b = 0; b < buckets.Buckets(); b += 997) {
            EXPECT_EQ(buckets.BucketOf(buckets.FirstUnit(b)), b);
            // Only a bucket that holds a unit has a last one to look up.
            if (buckets.FirstUnit(b + 1) > buckets.FirstUnit(b)) {
                EXPECT_EQ(buckets.BucketOf(buckets.FirstUnit(b + 1) - 1), b);
            }
        }
        // A position past the extent falls into the last bucket.
        EXPECT_EQ(buckets.BucketOf(extent + 5), buckets.Buckets() - 1);
        EXPECT_LE(buckets.MemoryBytes(), 512U * 1024U);
    }
}

TEST(TimeBucketsTest, WorkersAddingAtOnceLoseNoEntry) {
    TTimeBuckets buckets(1 << 20, 16);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&buckets, w] {
            for (int i = 0; i < 1000; ++i) {
                // Entries lie 200 units apart and buckets are 65536 wide, so bucket 3 gets the end
                // of worker 0's entries, up to 199800, and the start of worker 1's, from 200000.
                const TTimedEntry entry{static_cast<std::uint64_t>(w * 1000 + i) * 200,
                                        ELevel::Info, i};
                buckets.Add(std::span(&entry, 1));
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::uint64_t total = 0;
    for (const TTimeBucket& bucket : buckets.Snapshot()) {
        total += bucket.Entries();
    }
    EXPECT_EQ(total, 4000U);
}

} // namespace
} // namespace vortelle
