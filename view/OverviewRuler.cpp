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

    // One run of ticks per kind at a time: a bucket whose tick touches the
    // run before joins it.
    std::array<std::vector<TRulerTick>, kTickKinds> runs;
    const double lowest = std::max(0.0, Height - kMinTickHeight);
    for (std::size_t bucket = 0; bucket < Ticks.Buckets(); ++bucket) {
        const std::uint8_t bits = Ticks.Bits(bucket);
        if (bits == 0) {
            continue;
        }
        const std::uint64_t first = Ticks.FirstUnit(bucket);
        const std::uint64_t end = Ticks.FirstUnit(bucket + 1);
        const double top = std::min(RulerY(Bar, Height, ValueOf(first)), lowest);
        const double bottom =
            std::max(top + kMinTickHeight, std::min(RulerY(Bar, Height, ValueOf(end)), Height));
        for (std::size_t kind = 0; kind < kTickKinds; ++kind) {
            if ((bits & TickBit(static_cast<ETick>(kind))) == 0) {
                continue;
            }
            std::vector<TRulerTick>& run = runs[kind];
            if (!run.empty() && run.back().Top + run.back().Height >= top) {
                TRulerTick& last = run.back();
                last.Height = std::max(last.Height, bottom - last.Top);
                last.EndUnit = end;
                continue;
            }
            const TLane lane = Lane(static_cast<ETick>(kind), Width);
            run.push_back(
                {static_cast<ETick>(kind), lane.Left, top, lane.Width, bottom - top, first, end});
        }
    }
    for (const ETick kind : kDrawOrder) {
        const std::vector<TRulerTick>& run = runs[static_cast<std::size_t>(kind)];
        picture.Ticks.insert(picture.Ticks.end(), run.begin(), run.end());
    }
    return picture;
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
