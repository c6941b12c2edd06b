#pragma once

// The times of a log shown in the memo, for its timeline: the time buckets of
// its lines, built from the log as it was decrypted (the memo's edits do not
// move them), and the line each entry with a time starts at, for a click on
// the timeline. An entry's time is its head line's timestamp, in the form
// learnt from the text's first lines; times of day alone are put on the days
// TDayCounter counts. Levels are the memo's (TTextLevels).

#include "logcore/TimeBuckets.h"
#include "view/TextLevels.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vortelle {

class TMemoTimes {
public:
    // Builds the times of Shown ("\n", "\r\n" or "\r" line breaks), whose
    // lines are the buckets' units, cut into at most Buckets buckets; the
    // form and the entries' shape are learnt from its first LearnUnits
    // units.
    explicit TMemoTimes(std::u16string_view Shown, std::size_t Buckets = TTimeBuckets::kBuckets,
                        std::size_t LearnUnits = TTextLevels::kShapeUnits);

    // Complete from the start.
    const TTimeBuckets& Buckets() const noexcept { return *fBuckets; }
    // The line (from 0) of the first entry, in file order, whose time is at
    // or after Micros; none when no entry is that late.
    std::optional<std::uint64_t> LineAtOrAfter(std::int64_t Micros) const noexcept;

private:
    struct THead {
        std::uint64_t Line = 0;
        std::int64_t Micros = 0;
    };
    std::unique_ptr<TTimeBuckets> fBuckets;
    std::vector<THead> fHeads;
};

} // namespace vortelle
