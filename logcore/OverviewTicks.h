#pragma once

// Where in a log its errors, warnings, find matches and marks lie, coarse
// enough to keep a few kibibytes whatever the log's size: the log's extent
// (its bytes, a text's units, a filter's rows) is cut into a fixed number of
// buckets of two bytes each, holding a small saturating count of the errors
// and of the warnings that fall in the bucket, and one bit each for a find's
// matches and for marks. Workers of the background jobs add ticks as they
// find things (atomic operations, no lock), the window's thread reads them
// for an overview ruler beside the scroll bar, which draws dense stretches
// stronger than sparse ones.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vortelle {

// The kinds of tick: errors and warnings are counted, matches and marks are
// a bit of a bucket.
enum class ETick : std::uint8_t { Error, Warning, Match, Mark };
inline constexpr std::size_t kTickKinds = 4;

constexpr std::uint8_t TickBit(ETick Kind) noexcept {
    return static_cast<std::uint8_t>(1U << static_cast<unsigned>(Kind));
}

// Whether a bucket counts ticks of Kind (errors, warnings) or only says
// whether it holds one.
constexpr bool CountsTicks(ETick Kind) noexcept {
    return Kind == ETick::Error || Kind == ETick::Warning;
}

class TOverviewTicks {
public:
    // The buckets of a ruler: finer than any screen is tall (screens are
    // under 1,200 pixels), two bytes each.
    static constexpr std::size_t kBuckets = 4096;
    // The most errors (and warnings) a bucket counts; more stay at this.
    static constexpr unsigned kMaxCount = 127;

    // Ticks over units [0, Extent) (at least one unit is assumed), cut into
    // Buckets buckets (at least 1; fewer when Extent is smaller).
    explicit TOverviewTicks(std::uint64_t Extent, std::size_t Buckets = kBuckets);
    TOverviewTicks(const TOverviewTicks&) = delete;
    TOverviewTicks& operator=(const TOverviewTicks&) = delete;

    std::uint64_t Extent() const noexcept { return fExtent; }
    std::size_t Buckets() const noexcept { return fBuckets; }

    // Count ticks of Kind at Unit (units at or past the extent go to the
    // last bucket); a count saturates at kMaxCount, a bit is set by any
    // count above 0. Any thread.
    void Add(ETick Kind, std::uint64_t Unit, unsigned Count = 1) noexcept;
    // Forgets every tick of Kind (a new find's matches replace the last
    // one's). Any thread; ticks added meanwhile may or may not stay.
    void Clear(ETick Kind) noexcept;
    // The tick bits (TickBit) of bucket Bucket: a kind's bit is set when the
    // bucket holds a tick of it.
    std::uint8_t Bits(std::size_t Bucket) const noexcept;
    // The ticks of Kind in bucket Bucket: 0 to kMaxCount for the counted
    // kinds, 0 or 1 for the others.
    unsigned Count(std::size_t Bucket, ETick Kind) const noexcept;
    // Count of every kind at once, indexed by ETick, read in one load.
    using TCounts = std::array<std::uint8_t, kTickKinds>;
    TCounts Counts(std::size_t Bucket) const noexcept {
        const std::uint16_t word = fWords[Bucket].load(std::memory_order_relaxed);
        return {static_cast<std::uint8_t>(word & 0x7F),
                static_cast<std::uint8_t>((word >> 8) & 0x7F),
                static_cast<std::uint8_t>((word >> 7) & 1), static_cast<std::uint8_t>(word >> 15)};
    }
    // Whether bucket Bucket holds no tick.
    bool Empty(std::size_t Bucket) const noexcept {
        return fWords[Bucket].load(std::memory_order_relaxed) == 0;
    }

    // The bucket Unit falls in, and the first unit of bucket Bucket (the
    // extent for Bucket == Buckets()).
    std::size_t BucketOf(std::uint64_t Unit) const noexcept;
    std::uint64_t FirstUnit(std::size_t Bucket) const noexcept;

    // What the ticks take in memory, this object included.
    std::size_t MemoryBytes() const noexcept {
        return sizeof(*this) + fBuckets * sizeof(std::atomic<std::uint16_t>);
    }

private:
    std::uint64_t fExtent;
    std::size_t fBuckets;
    // Per bucket: the errors' count in bits 0-6 and the match bit 7, the
    // warnings' count in bits 8-14 and the mark bit 15.
    std::unique_ptr<std::atomic<std::uint16_t>[]> fWords;
};

} // namespace vortelle
