/*
 * Keeps what a timeline window shows in step with the log, the window's size and the pointer, and
 * asks the host to redraw when that changes. Update takes a snapshot of the buckets, and resizing,
 * hovering and clicking then work from that copy. The pointer's x is stored apart from the bar
 * under it, so that the bar can be found again whenever the timeline is rebuilt.
 */
#include "view/TimelineModel.h"

#include "logcore/LogTime.h"

#include <string>

namespace vortelle {

namespace {

std::u16string Number(std::uint64_t Value) {
    const std::string digits = std::to_string(Value);
    return {digits.begin(), digits.end()};
}

} // namespace

// Goes by file order, not time order. Comparing Max means that the bucket found may begin before
// Micros; a bucket without entries is passed over.
std::optional<std::size_t> FirstBucketReaching(std::span<const TTimeBucket> Buckets,
                                               std::int64_t Micros) noexcept {
    for (std::size_t i = 0; i < Buckets.size(); ++i) {
        if (Buckets[i].Entries() != 0 && Buckets[i].Max >= Micros) {
            return i;
        }
    }
    return std::nullopt;
}

std::u16string IntervalText(std::int64_t Interval) {
    struct TUnit {
        std::int64_t Micros;
        const char16_t* One;
        const char16_t* Many;
    };
    // Largest unit first, since the first that divides evenly wins: 14 days become "2 weeks",
    // while 90 minutes are no whole number of hours and stay "90 minutes".
    static constexpr TUnit kUnits[] = {{7 * kMicrosPerDay, u"week", u"weeks"},
                                       {kMicrosPerDay, u"day", u"days"},
                                       {3600 * kMicrosPerSecond, u"hour", u"hours"},
                                       {60 * kMicrosPerSecond, u"minute", u"minutes"},
                                       {kMicrosPerSecond, u"second", u"seconds"}};
    for (const TUnit& unit : kUnits) {
        // Days that are no whole number of weeks are said in days.
        if (Interval >= unit.Micros && Interval % unit.Micros == 0) {
            const auto count = static_cast<std::uint64_t>(Interval / unit.Micros);
            return Number(count) + u" " + (count == 1 ? unit.One : unit.Many);
        }
    }
    return Number(static_cast<std::uint64_t>(Interval)) + u" \u00b5s";
}

void TTimelineModel::SetSize(double Width, double Height) {
    if (Width == fWidth && Height == fHeight) {
        return;
    }
    fWidth = Width;
    fHeight = Height;
    Rebuild();
    fHost.Redraw();
}

void TTimelineModel::Update(const TTimeBuckets* Buckets,
                            std::optional<std::pair<std::uint64_t, std::uint64_t>> ScreenUnits) {
    bool changed = false;
    // The same object can gain entries or complete, so comparing the pointer alone would miss
    // that.
    if (Buckets != fBuckets || (Buckets != nullptr && (Buckets->Changes() != fChanges ||
                                                       Buckets->Complete() != fComplete))) {
        fBuckets = Buckets;
        // Complete is read before the snapshot: a pass that completes in
        // between is seen again at the next update.
        fComplete = Buckets != nullptr && Buckets->Complete();
        // Also read ahead of the snapshot, so a change counted in between differs from fChanges at
        // the next update.
        fChanges = Buckets != nullptr ? Buckets->Changes() : 0;
        fSnapshot = Buckets != nullptr ? Buckets->Snapshot() : std::vector<TTimeBucket>();
        fTimeline = TTimeline(fSnapshot, fWidth);
        changed = true;
    }
    // New buckets call for this even when the units are the same, because the times behind them
    // may have moved.
    if (changed || ScreenUnits != fScreenUnits) {
        fScreenUnits = ScreenUnits;
        fScreenBuckets.reset();
        if (Buckets != nullptr && ScreenUnits) {
            fScreenBuckets = std::pair{Buckets->BucketOf(ScreenUnits->first),
                                       Buckets->BucketOf(ScreenUnits->second)};
        }
        const auto screen =
            fScreenBuckets ? fTimeline.ScreenTimes(fScreenBuckets->first, fScreenBuckets->second)
                           : std::nullopt;
        // Scrolling that leaves the span of times as it was causes no redraw.
        changed = changed || screen != fScreen;
        fScreen = screen;
    }
    if (changed) {
        // The pointer stays where it was: the bar under it may be another.
        fHovered = fHoverX ? fTimeline.BarAt(*fHoverX) : std::nullopt;
        fHost.Redraw();
    }
}

// Needs only the saved snapshot and bucket numbers, not the live buckets. The timeline comes first
// because the other two are looked up in it.
void TTimelineModel::Rebuild() {
    fTimeline = TTimeline(fSnapshot, fWidth);
    fHovered = fHoverX ? fTimeline.BarAt(*fHoverX) : std::nullopt;
    fScreen = fScreenBuckets ? fTimeline.ScreenTimes(fScreenBuckets->first, fScreenBuckets->second)
                             : std::nullopt;
}

void TTimelineModel::Clear() {
    fBuckets = nullptr;
    fChanges = 0;
    fComplete = false;
    fSnapshot.clear();
    fScreenUnits.reset();
    fScreenBuckets.reset();
    // The size and the pointer's x survive, while the empty timeline leaves no bar hovered and no
    // screen span.
    Rebuild();
    fHost.Redraw();
}

std::u16string TTimelineModel::Status() const {
    if (fHovered) {
        return fTimeline.HoverText(*fHovered);
    }
    if (fTimeline.Empty()) {
        return std::u16string(fComplete ? kNoTimestamps : kNoTimesYet);
    }
    std::uint64_t entries = 0;
    // The bars add up to the snapshot's entries exactly, since spreading a bucket loses none.
    for (const TTimelineBar& bar : fTimeline.Bars()) {
        entries += bar.Entries();
    }
    return Number(entries) + (entries == 1 ? u" entry" : u" entries") +
           (fComplete ? u"" : u" so far") + u", a bar each " + IntervalText(fTimeline.Interval());
}

void TTimelineModel::Hover(double X) {
    // Kept even when X is off the bars, as a later rebuild may put one there.
    fHoverX = X;
    const std::optional<std::size_t> bar = fTimeline.BarAt(X);
    if (bar != fHovered) {
        fHovered = bar;
        fHost.Redraw();
    }
}

void TTimelineModel::Leave() {
    fHoverX.reset();
    if (fHovered) {
        fHovered.reset();
        fHost.Redraw();
    }
}

void TTimelineModel::Click(double X) {
    const std::optional<std::size_t> bar = fTimeline.BarAt(X);
    if (!bar) {
        return;
    }
    const std::int64_t micros = fTimeline.Bars()[*bar].Start;
    // Looks for the bar's start, not the exact x. For a bar at 14:32 and buckets whose greatest
    // times are 14:31:50 and 14:32:40, the second is shown.
    if (const std::optional<std::size_t> bucket = FirstBucketReaching(fSnapshot, micros)) {
        fHost.ShowTime(micros, *bucket);
    }
}

} // namespace vortelle
