#include "logcore/OverviewTicks.h"

#include <algorithm>

namespace vortelle {

static_assert(sizeof(std::atomic<std::uint8_t>) == 1, "a bucket is a byte");

namespace {

// Products of a unit and a bucket count: extents reach 2^63.
__extension__ using TWide = unsigned __int128;

} // namespace

TOverviewTicks::TOverviewTicks(std::uint64_t Extent, std::size_t Buckets)
    : fExtent(std::max<std::uint64_t>(Extent, 1)),
      fBuckets(static_cast<std::size_t>(
          std::clamp<std::uint64_t>(fExtent, 1, std::max<std::size_t>(Buckets, 1)))),
      fBits(std::make_unique<std::atomic<std::uint8_t>[]>(fBuckets)) {
    for (std::size_t i = 0; i < fBuckets; ++i) {
        fBits[i].store(0, std::memory_order_relaxed);
    }
}

std::size_t TOverviewTicks::BucketOf(std::uint64_t Unit) const noexcept {
    if (Unit >= fExtent) {
        return fBuckets - 1;
    }
    const auto scaled = static_cast<TWide>(Unit) * fBuckets / fExtent;
    return static_cast<std::size_t>(scaled);
}

std::uint64_t TOverviewTicks::FirstUnit(std::size_t Bucket) const noexcept {
    if (Bucket >= fBuckets) {
        return fExtent;
    }
    // The least unit u with u * Buckets / Extent >= Bucket.
    const auto product = static_cast<TWide>(Bucket) * fExtent;
    return static_cast<std::uint64_t>((product + fBuckets - 1) / fBuckets);
}

void TOverviewTicks::Add(ETick Kind, std::uint64_t Unit) noexcept {
    std::atomic<std::uint8_t>& bucket = fBits[BucketOf(Unit)];
    const std::uint8_t bit = TickBit(Kind);
    // Most ticks fall where one of their kind is already: a load spares the
    // cache line's write.
    if ((bucket.load(std::memory_order_relaxed) & bit) == 0) {
        bucket.fetch_or(bit, std::memory_order_relaxed);
    }
}

void TOverviewTicks::Clear(ETick Kind) noexcept {
    const auto keep = static_cast<std::uint8_t>(~TickBit(Kind));
    for (std::size_t i = 0; i < fBuckets; ++i) {
        fBits[i].fetch_and(keep, std::memory_order_relaxed);
    }
}

} // namespace vortelle
