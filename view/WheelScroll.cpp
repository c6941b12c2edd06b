/*
 * Adds up wheel deltas until they make whole notches: at 3 lines a notch, two deltas of 70 give 0,
 * then -3 with 20 kept.
 */
#include "view/WheelScroll.h"

#include <algorithm>

namespace vortelle {

std::int64_t TWheelScroll::Rows(int Delta, int LinesPerNotch, std::int64_t PageRows,
                                int MostPerNotch) noexcept {
    fRest += Delta;
    const int notches = fRest / kNotch;
    fRest -= notches * kNotch;
    const std::int64_t perNotch =
        LinesPerNotch < 0 ? PageRows : std::min(LinesPerNotch, MostPerNotch);
    return -static_cast<std::int64_t>(notches) * perNotch;
}

} // namespace vortelle
