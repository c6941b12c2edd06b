#pragma once

// Where in a log its errors, warnings, find matches and marks lie, coarse
// enough to keep a few bytes whatever the log's size: the log's extent (its
// bytes, or a text's units) is cut into a fixed number of buckets, each
// holding one bit per kind of tick. Workers of the background jobs set bits
// as they find things (atomic ORs, no lock), the window's thread reads them
// for an overview ruler beside the scroll bar.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vortelle {

// The kinds of tick, each a bit of a bucket.
enum class ETick : std::uint8_t { Error, Warning, Match, Mark };
inline constexpr std::size_t kTickKinds = 4;

constexpr std::uint8_t TickBit(ETick Kind) noexcept {
    return static_cast<std::uint8_t>(1U << static_cast<unsigned>(Kind));
}

class TOverviewTicks {
public:
    // The buckets of a ruler: finer than any screen is tall, a byte each.
    static constexpr std::size_t kBuckets = 8192;

    // Ticks over units [0, Extent) (at least one unit is assumed), cut into
    // Buckets buckets (at least 1; fewer when Extent is smaller).
    explicit TOverviewTicks(std::uint64_t Extent, std::size_t Buckets = kBuckets);
    TOverviewTicks(const TOverviewTicks&) = delete;
    TOverviewTicks& operator=(const TOverviewTicks&) = delete;

    std::uint64_t Extent() const noexcept { return fExtent; }
    std::size_t Buckets() const noexcept { return fBuckets; }

    // A tick of Kind at Unit (units at or past the extent go to the last
    // bucket). Any thread.
    void Add(ETick Kind, std::uint64_t Unit) noexcept;
    // Forgets every tick of Kind (a new find's matches replace the last
    // one's). Any thread; ticks added meanwhile may or may not stay.
    void Clear(ETick Kind) noexcept;
    // The tick bits (TickBit) of bucket Bucket.
    std::uint8_t Bits(std::size_t Bucket) const noexcept {
        return fBits[Bucket].load(std::memory_order_relaxed);
    }

    // The bucket Unit falls in, and the first unit of bucket Bucket (the
    // extent for Bucket == Buckets()).
    std::size_t BucketOf(std::uint64_t Unit) const noexcept;
    std::uint64_t FirstUnit(std::size_t Bucket) const noexcept;

    // What the ticks take in memory, this object included.
    std::size_t MemoryBytes() const noexcept { return sizeof(*this) + fBuckets; }

private:
    std::uint64_t fExtent;
    std::size_t fBuckets;
    std::unique_ptr<std::atomic<std::uint8_t>[]> fBits;
};

} // namespace vortelle
