/*
 * Setting a text splits it into lines and stores their starts and levels in two parallel tables,
 * each level worked out from the one before. A request for a range then subtracts the stretches
 * already coloured, turns the gaps into runs through those tables, and records the range as
 * coloured. Setting a text again drops all of this, as the old positions no longer hold.
 */
#include "view/MemoLevels.h"

#include <algorithm>
#include <iterator>

namespace vortelle {

namespace {

bool Plain(ELevel Level) noexcept {
    return Level == ELevel::None || Level == ELevel::Info;
}

} // namespace

void TMemoLevels::SetText(std::u16string_view Text, bool Plain) {
    fLevels.Learn(Text);
    fSize = Text.size();
    fPlain = Plain;
    fColoured.clear();
    fStarts.clear();
    fLevelOf.clear();
    ELevel before = ELevel::None;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = Text.find_first_of(u"\r\n", at);
        end = end == std::u16string_view::npos ? Text.size() : end;
        before = fLevels.Next(Text.substr(at, end - at), before);
        fStarts.push_back(at);
        fLevelOf.push_back(before);
        // A text ending in a break still gets a last, empty line: "a\n" has starts 0 and 2.
        if (end == Text.size()) {
            break;
        }
        at = end + 1;
    }
}

std::size_t TMemoLevels::LineOf(std::size_t At) const noexcept {
    const auto after = std::upper_bound(fStarts.begin(), fStarts.end(), At);
    return static_cast<std::size_t>(std::distance(fStarts.begin(), after)) - 1;
}

void TMemoLevels::Append(std::vector<TLevelRun>& Runs, std::size_t First, std::size_t Last) const {
    for (std::size_t line = LineOf(First); First < Last; ++line) {
        const std::size_t end =
            std::min(Last, line + 1 < fStarts.size() ? fStarts[line + 1] : fSize);
        const ELevel level = fLevelOf[line];
        if (!(fPlain && Plain(level))) {
            if (!Runs.empty() && Runs.back().Last == First && Runs.back().Level == level) {
                Runs.back().Last = end;
            } else {
                Runs.push_back({First, end, level});
            }
        }
        First = end;
    }
}

std::vector<TLevelRun> TMemoLevels::Uncoloured(std::size_t First, std::size_t Last) {
    Last = std::min(Last, fSize);
    std::vector<TLevelRun> runs;
    if (First >= Last) {
        return runs;
    }
    // The coloured stretches that touch [First, Last) go into one with it.
    auto it = fColoured.upper_bound(First);
    // A stretch ending exactly at First counts too, which keeps the stored ones from ever
    // touching.
    if (it != fColoured.begin() && std::prev(it)->second >= First) {
        --it;
    }
    std::size_t from = First;
    std::size_t merged = First;
    std::size_t mergedEnd = Last;
    while (it != fColoured.end() && it->first <= Last) {
        // With [10, 20) and [30, 40) coloured, asking for [15, 35) yields runs for [20, 30) only
        // and leaves the single stretch [10, 40).
        if (from < it->first) {
            Append(runs, from, it->first);
        }
        from = std::max(from, it->second);
        merged = std::min(merged, it->first);
        mergedEnd = std::max(mergedEnd, it->second);
        it = fColoured.erase(it);
    }
    if (from < Last) {
        Append(runs, from, Last);
    }
    // Plain lines that got no run are covered as well, so they are not looked at again.
    fColoured.emplace(merged, mergedEnd);
    return runs;
}

} // namespace vortelle
