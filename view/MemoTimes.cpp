/*
 * The constructor first learns the time form and the entry shape, then counts the lines to size
 * the buckets, and last walks the lines in order to collect the entries with a time. Those entries
 * fill the buckets, while their lines and times are kept for the lookup by time.
 */
#include "view/MemoTimes.h"

#include "logcore/LogTime.h"

namespace vortelle {

namespace {

// Calls Each(line) for every line of Text, the last one included (an empty
// text has one empty line, as the memo shows it).
template <class TEach> void ForEachLine(std::u16string_view Text, TEach&& Each) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = Text.find_first_of(u"\r\n", at);
        if (end == std::u16string_view::npos) {
            Each(Text.substr(at));
            return;
        }
        Each(Text.substr(at, end - at));
        at = end + 1;
        // "\r\n" is one break here; taken as two it would add an empty line and shift every later
        // line number.
        if (Text[end] == u'\r' && at < Text.size() && Text[at] == u'\n') {
            ++at;
        }
    }
}

} // namespace

TMemoTimes::TMemoTimes(std::u16string_view Shown, std::size_t Buckets, std::size_t LearnUnits) {
    TTimeForm form;
    ForEachLine(Shown.substr(0, LearnUnits),
                [&](std::u16string_view Line) { form.Learn(TNarrowLine(Line).View()); });
    TTextLevels levels(LearnUnits);
    levels.Learn(Shown);

    std::uint64_t lines = 0;
    ForEachLine(Shown, [&](std::u16string_view) { ++lines; });
    fBuckets = std::make_unique<TTimeBuckets>(lines, Buckets);

    std::vector<TTimedEntry> entries;
    TDayCounter days;
    ELevel level = ELevel::None;
    std::uint64_t line = 0;
    ForEachLine(Shown, [&](std::u16string_view Line) {
        bool started = false;
        level = levels.Next(Line, level, started);
        // Only lines that start an entry can give a time; the others still move the level and the
        // line count on.
        if (started && form.FormCount() != 0) {
            if (std::optional<TLogTime> time = form.TimeOf(TNarrowLine(Line).View())) {
                // The day counter carries over from one entry to the next, so times must reach it
                // in file order.
                if (form.UnsaidDate()) {
                    *time = days.Next(*time);
                }
                entries.push_back({line, level, time->Micros});
                fHeads.push_back({line, time->Micros});
            }
        }
        ++line;
    });
    fBuckets->Add(entries);
    fBuckets->SetComplete(true);
}

std::optional<std::uint64_t> TMemoTimes::LineAtOrAfter(std::int64_t Micros) const noexcept {
    // Nothing sorts the times, so a binary search could miss: for times 10, 30, 20 and Micros 15
    // the answer is the line of 30, the first in the file.
    for (const THead& head : fHeads) {
        if (head.Micros >= Micros) {
            return head.Line;
        }
    }
    return std::nullopt;
}

} // namespace vortelle
