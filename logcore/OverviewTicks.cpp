#include "logcore/OverviewTicks.h"

#include <algorithm>
#include <cstdint>

namespace vortelle {

static_assert(sizeof(std::atomic<std::uint16_t>) == 2, "a bucket is two bytes");

namespace {

// Products of a unit and a bucket count: extents reach 2^63.
__extension__ using TWide = unsigned __int128;

// Where each kind sits in a bucket's 16 bits: its lowest bit and its mask.
struct TField {
    unsigned Shift;
    std::uint16_t Mask;
};

constexpr TField Field(ETick Kind) noexcept {
    switch (Kind) {
    case ETick::Error:
        return {0, 0x007F};
    case ETick::Match:
        return {7, 0x0080};
    case ETick::Warning:
        return {8, 0x7F00};
    case ETick::Mark:
        return {15, 0x8000};
    }
    return {0, 0};
}

} // namespace

TOverviewTicks::TOverviewTicks(std::uint64_t Extent, std::size_t Buckets)
    : fExtent(std::max<std::uint64_t>(Extent, 1)),
      fBuckets(static_cast<std::size_t>(
          std::clamp<std::uint64_t>(fExtent, 1, std::max<std::size_t>(Buckets, 1)))),
      fWords(std::make_unique<std::atomic<std::uint16_t>[]>(fBuckets)) {
    for (std::size_t i = 0; i < fBuckets; ++i) {
        fWords[i].store(0, std::memory_order_relaxed);
    }
}

std::size_t TOverviewTicks::BucketOf(std::uint64_t Unit) const noexcept {
    if (Unit >= fExtent) {
        return fBuckets - 1;
    }
    // Logs below 2^52 bytes need no 128-bit division.
    if (fExtent <= UINT64_MAX / fBuckets) {
        return static_cast<std::size_t>(Unit * fBuckets / fExtent);
    }
    const auto scaled = static_cast<TWide>(Unit) * fBuckets / fExtent;
    return static_cast<std::size_t>(scaled);
}

std::uint64_t TOverviewTicks::FirstUnit(std::size_t Bucket) const noexcept {
    if (Bucket >= fBuckets) {
        return fExtent;
    }
    // The least unit u with u * Buckets / Extent >= Bucket.
    if (fExtent <= (UINT64_MAX - fBuckets) / fBuckets) {
        return (static_cast<std::uint64_t>(Bucket) * fExtent + fBuckets - 1) / fBuckets;
    }
    const auto product = static_cast<TWide>(Bucket) * fExtent;
    return static_cast<std::uint64_t>((product + fBuckets - 1) / fBuckets);
}

void TOverviewTicks::Add(ETick Kind, std::uint64_t Unit, unsigned Count) noexcept {
    if (Count == 0) {
        return;
    }
    std::atomic<std::uint16_t>& bucket = fWords[BucketOf(Unit)];
    const TField field = Field(Kind);
    std::uint16_t now = bucket.load(std::memory_order_relaxed);
    if (!CountsTicks(Kind)) {
        // Most ticks fall where one of their kind is already: a load spares
        // the cache line's write.
        if ((now & field.Mask) == 0) {
            bucket.fetch_or(field.Mask, std::memory_order_relaxed);
        }
        return;
    }
    // A dense stretch fills its buckets' counts soon: from then on its ticks
    // are loads only.
    for (;;) {
        const unsigned count = (now & field.Mask) >> field.Shift;
        if (count >= kMaxCount) {
            return;
        }
        const unsigned next = std::min<unsigned>(kMaxCount, count + Count);
        const auto wanted = static_cast<std::uint16_t>((now & ~field.Mask) | (next << field.Shift));
        if (bucket.compare_exchange_weak(now, wanted, std::memory_order_relaxed)) {
            return;
        }
    }
}

void TOverviewTicks::Clear(ETick Kind) noexcept {
    const auto keep = static_cast<std::uint16_t>(~Field(Kind).Mask);
    for (std::size_t i = 0; i < fBuckets; ++i) {
        fWords[i].fetch_and(keep, std::memory_order_relaxed);
    }
}

unsigned TOverviewTicks::Count(std::size_t Bucket, ETick Kind) const noexcept {
    const TField field = Field(Kind);
    return (fWords[Bucket].load(std::memory_order_relaxed) & field.Mask) >> field.Shift;
}

std::uint8_t TOverviewTicks::Bits(std::size_t Bucket) const noexcept {
    const std::uint16_t bits = fWords[Bucket].load(std::memory_order_relaxed);
    std::uint8_t tickBits = 0;
    for (const ETick kind : {ETick::Error, ETick::Warning, ETick::Match, ETick::Mark}) {
        if ((bits & Field(kind).Mask) != 0) {
            tickBits = static_cast<std::uint8_t>(tickBits | TickBit(kind));
        }
    }
    return tickBits;
}

} // namespace vortelle
