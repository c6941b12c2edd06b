#pragma once

// When a large log's entries happened, kept at a fixed size whatever the
// log's size: the log's bytes are cut into a fixed number of buckets, each
// keeping how many entries with a time have their head line in it, by
// severity, and the first (in file order), the least and the greatest of
// their times. Workers of the background pass record a chunk's entries at a
// time; the window's thread reads copies for going to a time and for the
// timeline.

#include "logcore/LineLevel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace vortelle {

// One bucket's entries. Times are TLogTime::Micros.
struct TTimeBucket {
    std::uint32_t Errors = 0;   // error and above
    std::uint32_t Warnings = 0; // warning
    std::uint32_t Others = 0;   // info, debug or no level
    std::int64_t First = 0;     // the time of the bucket's first entry in file order
    std::int64_t Min = 0;
    std::int64_t Max = 0;

    std::uint64_t Entries() const noexcept { return std::uint64_t{Errors} + Warnings + Others; }
    friend bool operator==(const TTimeBucket&, const TTimeBucket&) = default;
};

// An entry with a time, as a worker found it.
struct TTimedEntry {
    std::uint64_t Head = 0; // the byte (or unit) its head line starts at
    ELevel Level = ELevel::None;
    std::int64_t Micros = 0;
};

class TTimeBuckets {
public:
    // Buckets of a log: finer than the timeline is wide and small enough
    // that go to a time scans one bucket's bytes quickly (128 KiB of 1 GiB
    // with 8,192).
    static constexpr std::size_t kBuckets = 8192;

    // Buckets over units [0, Extent) (at least one unit is assumed), cut
    // into Buckets buckets (at least 1; fewer when Extent is smaller).
    explicit TTimeBuckets(std::uint64_t Extent, std::size_t Buckets = kBuckets);
    TTimeBuckets(const TTimeBuckets&) = delete;
    TTimeBuckets& operator=(const TTimeBuckets&) = delete;

    std::uint64_t Extent() const noexcept { return fExtent; }
    std::size_t Buckets() const noexcept { return fBuckets; }
    // The bucket Unit falls in (units at or past the extent in the last),
    // and the first unit of bucket Bucket (the extent for Buckets()).
    std::size_t BucketOf(std::uint64_t Unit) const noexcept;
    std::uint64_t FirstUnit(std::size_t Bucket) const noexcept;

    // Adds Entries, in file order, each into the bucket of its head. Any
    // thread; chunks may come in any order, but the entries of one bucket
    // must come in file order for First to be the first (a chunk's entries
    // come whole, and chunks cut buckets only at their own edges when a
    // bucket is not larger than a chunk: a bucket cut by a chunk edge takes
    // First from the entry with the least head).
    void Add(std::span<const TTimedEntry> Entries);
    // Forgets every entry (a new pass over the log starts again).
    void Clear();

    // A copy of bucket Bucket, and of all of them.
    TTimeBucket At(std::size_t Bucket) const;
    std::vector<TTimeBucket> Snapshot() const;
    // Changes counts the Add calls that changed something: a reader redraws
    // when it moved.
    std::uint64_t Changes() const noexcept;

    // Whether the whole log has been recorded (set by the pass when done).
    void SetComplete(bool Complete) noexcept;
    bool Complete() const noexcept;

    // What the buckets take in memory, this object included.
    std::size_t MemoryBytes() const noexcept;

private:
    struct TSlot {
        TTimeBucket Bucket;
        std::uint64_t FirstHead = 0; // the head First came from
    };
    std::uint64_t fExtent;
    std::size_t fBuckets;
    mutable std::mutex fMutex;
    std::vector<TSlot> fSlots;
    std::uint64_t fChanges = 0;
    bool fComplete = false;
};

} // namespace vortelle
