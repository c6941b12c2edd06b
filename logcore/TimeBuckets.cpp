/*
 * Cuts [0, extent) into buckets of nearly equal width and sums up the timed entries whose heads
 * fall in them. BucketOf and FirstUnit are the two directions of one division and must round so
 * that they agree. The extent and the bucket count stay fixed after construction and are read
 * without the lock; the contents of the slots, the change count and the complete flag are guarded
 * by fMutex.
 */
#include "logcore/TimeBuckets.h"

#include <algorithm>

namespace vortelle {

namespace {

// Products of a unit and a bucket count: extents reach 2^63.
__extension__ using TWide = unsigned __int128;

} // namespace

// Members are initialised in the order they are declared, so fBuckets can use the raised fExtent.
// An extent of 5 gives 5 buckets whatever larger number is asked for, so no bucket is without a
// unit.
TTimeBuckets::TTimeBuckets(std::uint64_t Extent, std::size_t Buckets)
    : fExtent(std::max<std::uint64_t>(Extent, 1)),
      fBuckets(static_cast<std::size_t>(
          std::clamp<std::uint64_t>(fExtent, 1, std::max<std::size_t>(Buckets, 1)))),
      fSlots(fBuckets) {}

std::size_t TTimeBuckets::BucketOf(std::uint64_t Unit) const noexcept {
    if (Unit >= fExtent) {
        return fBuckets - 1;
    }
    return static_cast<std::size_t>(static_cast<TWide>(Unit) * fBuckets / fExtent);
}

std::uint64_t TTimeBuckets::FirstUnit(std::size_t Bucket) const noexcept {
    if (Bucket >= fBuckets) {
        return fExtent;
    }
    // The least unit u with u * Buckets / Extent >= Bucket.
    const auto product = static_cast<TWide>(Bucket) * fExtent;
    // Rounds up so that BucketOf maps the result back to Bucket: with 10 units in 4 buckets,
    // bucket 1 starts at 13 / 4 = 3, and BucketOf(3) is 12 / 10 = 1 while BucketOf(2) is 0.
    return static_cast<std::uint64_t>((product + fBuckets - 1) / fBuckets);
}

void TTimeBuckets::Add(std::span<const TTimedEntry> Entries) {
    if (Entries.empty()) {
        return;
    }
    const std::lock_guard lock(fMutex);
    for (const TTimedEntry& entry : Entries) {
        TSlot& slot = fSlots[BucketOf(entry.Head)];
        TTimeBucket& bucket = slot.Bucket;
        // The counts double as the mark of a used slot, so they are raised after this test.
        if (bucket.Entries() == 0) {
            bucket.First = bucket.Min = bucket.Max = entry.Micros;
            slot.FirstHead = entry.Head;
        } else {
            bucket.Min = std::min(bucket.Min, entry.Micros);
            bucket.Max = std::max(bucket.Max, entry.Micros);
            if (entry.Head < slot.FirstHead) {
                bucket.First = entry.Micros;
                slot.FirstHead = entry.Head;
            }
        }
        if (entry.Level >= ELevel::Error) {
            ++bucket.Errors;
        } else if (entry.Level == ELevel::Warning) {
            ++bucket.Warnings;
        } else {
            ++bucket.Others;
        }
    }
    ++fChanges;
}

void TTimeBuckets::Clear() {
    const std::lock_guard lock(fMutex);
    std::fill(fSlots.begin(), fSlots.end(), TSlot{});
    fComplete = false;
    // The count goes on rather than back to 0, so a reader comparing it sees the clearing as a
    // change.
    ++fChanges;
}

TTimeBucket TTimeBuckets::At(std::size_t Bucket) const {
    const std::lock_guard lock(fMutex);
    return fSlots.at(Bucket).Bucket;
}

std::vector<TTimeBucket> TTimeBuckets::Snapshot() const {
    std::vector<TTimeBucket> copy(fBuckets);
    const std::lock_guard lock(fMutex);
    std::transform(fSlots.begin(), fSlots.end(), copy.begin(),
                   [](const TSlot& Slot) { return Slot.Bucket; });
    return copy;
}

std::uint64_t TTimeBuckets::Changes() const noexcept {
    const std::lock_guard lock(fMutex);
    return fChanges;
}

void TTimeBuckets::SetComplete(bool Complete) noexcept {
    const std::lock_guard lock(fMutex);
    fComplete = Complete;
    ++fChanges;
}

bool TTimeBuckets::Complete() const noexcept {
    const std::lock_guard lock(fMutex);
    return fComplete;
}

std::size_t TTimeBuckets::MemoryBytes() const noexcept {
    return sizeof(*this) + fSlots.capacity() * sizeof(TSlot);
}

} // namespace vortelle
