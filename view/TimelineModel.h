#pragma once

// What the timeline dialog does, whatever draws it: takes the time buckets of
// the log shown (the memo's, or the large view's as its background pass
// fills them) and the units on screen, builds the picture for the dialog's
// size again when they change, names the bar under the pointer in its status
// line, and on a click asks its host to show the log at that bar's time. The
// Qt widget and the Win32 window only turn their events into these calls and
// paint the picture.

#include "logcore/TimeBuckets.h"
#include "view/Timeline.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vortelle {

// The status line's texts.
inline constexpr std::u16string_view kNoTimesYet = u"No times yet";
inline constexpr std::u16string_view kNoTimestamps = u"This log has no timestamps.";

class TTimelineHost {
public:
    virtual ~TTimelineHost() = default;
    // The picture or the status line changed: paint again.
    virtual void Redraw() = 0;
    // A click asks to show the log's first entry at or after Micros; Bucket
    // is the first bucket (in file order) of the buckets last given with a
    // time at or after it, for a window that can only go to a place.
    virtual void ShowTime(std::int64_t Micros, std::size_t Bucket) = 0;

protected:
    TTimelineHost() = default;
    TTimelineHost(const TTimelineHost&) = default;
    TTimelineHost& operator=(const TTimelineHost&) = default;
};

// The first bucket in file order with an entry at or after Micros (Max >=
// Micros); none when there is none.
std::optional<std::size_t> FirstBucketReaching(std::span<const TTimeBucket> Buckets,
                                               std::int64_t Micros) noexcept;

class TTimelineModel {
public:
    // Host must outlive the model.
    explicit TTimelineModel(TTimelineHost& Host) noexcept : fHost(Host) {}

    // The picture's size in pixels (the axis and its labels included).
    void SetSize(double Width, double Height);
    // The log's times now: Buckets (null while there are none yet; only
    // read during the call) and the units [first, last] on screen (none: not
    // known). The picture is built again when the buckets
    // are others or changed; the host is told when anything shown moved.
    void Update(const TTimeBuckets* Buckets,
                std::optional<std::pair<std::uint64_t, std::uint64_t>> ScreenUnits);
    // No log: the picture is emptied.
    void Clear();

    const TTimeline& Timeline() const noexcept { return fTimeline; }
    TTimelinePicture Picture() const { return fTimeline.Picture(fHeight, fScreen); }
    // The bar under the pointer, else what the picture shows ("No times
    // yet", kNoTimestamps, or its entries and interval).
    std::u16string Status() const;

    // The pointer moved to X (left the picture: Leave); a click at X.
    void Hover(double X);
    void Leave();
    void Click(double X);

private:
    void Rebuild();

    TTimelineHost& fHost;
    double fWidth = 1;
    double fHeight = 1;
    const TTimeBuckets* fBuckets = nullptr;
    std::uint64_t fChanges = 0;
    bool fComplete = false;
    std::vector<TTimeBucket> fSnapshot;
    TTimeline fTimeline;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> fScreenUnits;
    std::optional<std::pair<std::size_t, std::size_t>> fScreenBuckets;
    std::optional<std::pair<std::int64_t, std::int64_t>> fScreen;
    // Where the pointer is over the picture, and the bar there.
    std::optional<double> fHoverX;
    std::optional<std::size_t> fHovered;
};

// How long Interval is, as the status line says it: "1 second", "5
// minutes", "7 days".
std::u16string IntervalText(std::int64_t Interval);

} // namespace vortelle
