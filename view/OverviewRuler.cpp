#include "view/OverviewRuler.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vortelle {

namespace {

// Bar values the strip's height stands for: the range and a page, as the
// thumb's length is the page's share of them.
double BarSpan(const TRulerBar& Bar) noexcept {
    return std::max(1.0, static_cast<double>(Bar.Maximum) + std::max(Bar.PageStep, 0));
}

// The lane of each kind across the strip: errors, warnings and matches side
// by side, so that none hides another, and marks, which the user set and are
// few, across all three.
struct TLane {
    double Left;
    double Width;
};

TLane Lane(ETick Kind, double Width) noexcept {
    const double lane = std::max(1.0, std::floor((Width - 2) / 3));
    switch (Kind) {
    case ETick::Error:
        return {1, lane};
    case ETick::Warning:
        return {1 + lane, lane};
    case ETick::Match:
        return {std::max(0.0, Width - 1 - lane), lane};
    case ETick::Mark:
        return {1, std::max(1.0, Width - 2)};
    }
    return {0, Width};
}

// The order ticks are drawn in (later ones over earlier ones).
constexpr std::array<ETick, kTickKinds> kDrawOrder = {ETick::Warning, ETick::Error, ETick::Match,
                                                      ETick::Mark};
// The order a press prefers ticks in.
constexpr std::array<ETick, kTickKinds> kHitOrder = {ETick::Error, ETick::Warning, ETick::Match,
                                                     ETick::Mark};

// The buckets of about a pixel of the strip: what each kind counts in them,
// and the first and past the last bucket holding a tick of each kind.
struct TTickGroup {
    std::size_t First;
    std::array<std::uint32_t, kTickKinds> Count;
    std::array<std::size_t, kTickKinds> FirstBucket;
    std::array<std::size_t, kTickKinds> EndBucket;
};

// A tick two pixels tall is hard to hit: a press that near counts.
constexpr double kHitSlack = 2;

int CentredValue(const TRulerBar& Bar, double Height, double Y) noexcept {
    const int value = RulerValueAt(Bar, Height, Y) - std::max(Bar.PageStep, 0) / 2;
    return std::clamp(value, 0, std::max(Bar.Maximum, 0));
}

} // namespace

double RulerY(const TRulerBar& Bar, double Height, double Value) noexcept {
    return Value * Height / BarSpan(Bar);
}

int RulerValueAt(const TRulerBar& Bar, double Height, double Y) noexcept {
    if (Height <= 0) {
        return 0;
    }
    const double value = std::floor(Y * BarSpan(Bar) / Height);
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(std::max(Bar.Maximum, 0))));
}

TRulerPicture PaintRuler(const TOverviewTicks& Ticks, const TRulerBar& Bar, double Width,
                         double Height, const std::function<double(std::uint64_t Unit)>& ValueOf) {
    TRulerPicture picture;
    if (Height <= 0) {
        return picture;
    }
    picture.SpanTop = RulerY(Bar, Height, Bar.Value);
    picture.SpanHeight = std::max(RulerY(Bar, Height, std::max(Bar.PageStep, 0)), kMinSpanHeight);
    picture.SpanTop = std::clamp(picture.SpanTop, 0.0, std::max(0.0, Height - picture.SpanHeight));

    // The buckets in groups of a pixel's worth or a little less, each the
    // same number of buckets, so that an even density draws evenly. The
    // buckets may reach past the strip (a filter's ticks stand for more
    // rows than it has found yet): a group is a pixel of their own span.
    const std::size_t buckets = Ticks.Buckets();
    const double span =
        RulerY(Bar, Height, ValueOf(Ticks.FirstUnit(buckets))) - RulerY(Bar, Height, ValueOf(0));
    const std::size_t size = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::ceil(static_cast<double>(buckets) / std::max(span, 1.0))));
    // Group First's counts and buckets; false when it holds no tick. The
    // last group may be short: its count as if it were whole.
    const auto scan = [&](std::size_t First, TTickGroup& Group) {
        Group = {First, {}, {}, {}};
        bool any = false;
        const std::size_t end = std::min(buckets, First + size);
        for (std::size_t bucket = First; bucket < end; ++bucket) {
            if (Ticks.Empty(bucket)) {
                continue;
            }
            const TOverviewTicks::TCounts counts = Ticks.Counts(bucket);
            for (std::size_t kind = 0; kind < kTickKinds; ++kind) {
                if (counts[kind] == 0) {
                    continue;
                }
                any = true;
                if (Group.Count[kind] == 0) {
                    Group.FirstBucket[kind] = bucket;
                }
                Group.Count[kind] += counts[kind];
                Group.EndBucket[kind] = bucket + 1;
            }
        }
        if (const std::size_t held = end - First; any && held < size) {
            for (std::size_t kind = 0; kind < kTickKinds; ++kind) {
                if (CountsTicks(static_cast<ETick>(kind))) {
                    Group.Count[kind] = static_cast<std::uint32_t>(
                        (std::uint64_t{Group.Count[kind]} * size + held / 2) / held);
                }
            }
        }
        return any;
    };
    // A first pass finds each lane's densest group. A short last group,
    // from a few buckets, says little: it does not set the densest unless it
    // is the only group of its kind.
    std::array<std::uint32_t, kTickKinds> densest{};
    std::array<std::size_t, kTickKinds> groupsOf{};
    TTickGroup group{};
    for (std::size_t first = 0; first < buckets; first += size) {
        if (!scan(first, group)) {
            continue;
        }
        const bool whole = first + size <= buckets;
        for (std::size_t kind = 0; kind < kTickKinds; ++kind) {
            if (whole || densest[kind] == 0) {
                densest[kind] = std::max(densest[kind], group.Count[kind]);
            }
            groupsOf[kind] += group.Count[kind] != 0 ? 1 : 0;
        }
    }

    // One run of ticks per kind at a time: a group whose tick touches the
    // run's last one joins it when it is as strong.
    std::array<std::vector<TRulerTick>, kTickKinds> runs;
    for (std::size_t kind = 0; kind < kTickKinds; ++kind) {
        runs[kind].reserve(groupsOf[kind]);
    }
    const double lowest = std::max(0.0, Height - kMinTickHeight);
    // The first unit and the y of a bucket's top; the kinds of a group
    // mostly share their buckets, and the last two asked are kept.
    struct TBucketTop {
        std::size_t Bucket = SIZE_MAX;
        std::uint64_t Unit = 0;
        double Y = 0;
    };
    std::array<TBucketTop, 2> kept;
    std::size_t older = 0;
    const auto topOf = [&](std::size_t Bucket) {
        for (const TBucketTop& top : kept) {
            if (top.Bucket == Bucket) {
                return top;
            }
        }
        TBucketTop& top = kept[older];
        older = 1 - older;
        const std::uint64_t unit = Ticks.FirstUnit(Bucket);
        top = {Bucket, unit, RulerY(Bar, Height, ValueOf(unit))};
        return top;
    };
    for (std::size_t start = 0; start < buckets; start += size) {
        if (!scan(start, group)) {
            continue;
        }
        for (std::size_t kind = 0; kind < kTickKinds; ++kind) {
            if (group.Count[kind] == 0) {
                continue;
            }
            // The tick stands from its first bucket to its last: the group
            // only says how strong it is.
            const TBucketTop first = topOf(group.FirstBucket[kind]);
            const TBucketTop end = topOf(group.EndBucket[kind]);
            const double top = std::min(first.Y, lowest);
            const double bottom = std::max(top + kMinTickHeight, std::min(end.Y, Height));
            const auto tick = static_cast<ETick>(kind);
            const double strength =
                CountsTicks(tick) ? TickStrength(group.Count[kind], densest[kind]) : 1.0;
            const std::uint64_t firstUnit = first.Unit;
            const std::uint64_t endUnit = end.Unit;
            std::vector<TRulerTick>& run = runs[kind];
            if (!run.empty() && run.back().Top + run.back().Height >= top) {
                TRulerTick& last = run.back();
                if (last.Strength == strength || top <= last.Top) {
                    last.Height = std::max(last.Height, bottom - last.Top);
                    last.EndUnit = endUnit;
                    last.Strength = std::max(last.Strength, strength);
                    continue;
                }
                // Painted over each other, two ticks of partial strength
                // would show a stronger seam.
                last.Height = top - last.Top;
            }
            const TLane lane = Lane(tick, Width);
            run.push_back(
                {tick, lane.Left, top, lane.Width, bottom - top, firstUnit, endUnit, strength});
        }
    }
    std::size_t ticks = 0;
    for (const std::vector<TRulerTick>& run : runs) {
        ticks += run.size();
    }
    picture.Ticks.reserve(ticks);
    for (const ETick kind : kDrawOrder) {
        const std::vector<TRulerTick>& run = runs[static_cast<std::size_t>(kind)];
        picture.Ticks.insert(picture.Ticks.end(), run.begin(), run.end());
    }
    return picture;
}

double TickStrength(std::uint32_t Count, std::uint32_t Densest) noexcept {
    if (Count == 0 || Densest == 0) {
        return 0;
    }
    // The square root spreads the sparse counts over more of the steps than
    // a straight share would: a stretch of a few errors stays apart from a
    // lone one and from the densest. The step is the least s with
    // s >= kTickStrengths * sqrt(Count / Densest), in whole numbers.
    const std::uint64_t wanted =
        std::uint64_t{kTickStrengths} * kTickStrengths * std::min(Count, Densest);
    int step = 1;
    while (step < kTickStrengths &&
           static_cast<std::uint64_t>(step) * static_cast<std::uint64_t>(step) * Densest < wanted) {
        ++step;
    }
    return kLoneTickStrength +
           (1 - kLoneTickStrength) * static_cast<double>(step - 1) / (kTickStrengths - 1);
}

std::optional<TRulerTick> RulerTickAt(const TRulerPicture& Picture, double X, double Y) noexcept {
    const TRulerTick* best = nullptr;
    double bestAcross = 0;
    std::size_t bestOrder = 0;
    for (const TRulerTick& tick : Picture.Ticks) {
        const double away = Y < tick.Top                  ? tick.Top - Y
                            : Y >= tick.Top + tick.Height ? Y - (tick.Top + tick.Height)
                                                          : 0;
        if (away >= kHitSlack && away != 0) {
            continue;
        }
        const double across = X < tick.Left                 ? tick.Left - X
                              : X >= tick.Left + tick.Width ? X - (tick.Left + tick.Width)
                                                            : 0;
        const auto order = static_cast<std::size_t>(
            std::find(kHitOrder.begin(), kHitOrder.end(), tick.Kind) - kHitOrder.begin());
        if (best == nullptr || across < bestAcross || (across == bestAcross && order < bestOrder)) {
            best = &tick;
            bestAcross = across;
            bestOrder = order;
        }
    }
    return best != nullptr ? std::optional<TRulerTick>(*best) : std::nullopt;
}

TRgb TickColour(ETick Kind) noexcept {
    switch (Kind) {
    case ETick::Error:
        return *LevelColour(ELevel::Error);
    case ETick::Warning:
        return *LevelColour(ELevel::Warning);
    case ETick::Match:
        return {0x1E, 0x64, 0xD2};
    case ETick::Mark:
        return {0x8E, 0x3C, 0xC8};
    }
    return {};
}

TRulerPointer::TTarget TRulerPointer::Press(const TRulerPicture& Picture, const TRulerBar& Bar,
                                            double Height, double X, double Y) {
    fPressY = Y;
    fDragging = false;
    TTarget target{RulerTickAt(Picture, X, Y), 0, CentredValue(Bar, Height, Y)};
    if (const std::optional<TRulerTick>& tick = target.Tick) {
        // The tick's units run down it; from a little above the pointer, so
        // that the line drawn under it is not passed.
        const double share =
            tick->Height > 0 ? std::clamp((Y - kHitSlack - tick->Top) / tick->Height, 0.0, 1.0) : 0;
        const auto span = static_cast<double>(tick->EndUnit - tick->FirstUnit);
        target.From = std::min(tick->FirstUnit + static_cast<std::uint64_t>(share * span),
                               tick->EndUnit > 0 ? tick->EndUnit - 1 : 0);
        target.From = std::max(target.From, tick->FirstUnit);
    }
    return target;
}

std::optional<int> TRulerPointer::Drag(const TRulerBar& Bar, double Height, double Y) {
    if (!fDragging && std::abs(Y - fPressY) < kDragSlack) {
        return std::nullopt;
    }
    fDragging = true;
    return CentredValue(Bar, Height, Y);
}

} // namespace vortelle
