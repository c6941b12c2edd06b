#pragma once

// A mouse wheel's turns as the rows a pane scrolls.

#include <climits>
#include <cstdint>

namespace vortelle {

class TWheelScroll {
public:
    // A wheel notch, in the units wheel deltas come in.
    static constexpr int kNotch = 120;

    // The rows the wheel turned by Delta (kNotch a notch, up positive)
    // scrolls, negative up: LinesPerNotch rows a notch, at most MostPerNotch,
    // or PageRows a notch when LinesPerNotch is negative. The turn short of a
    // notch is kept for the next.
    std::int64_t Rows(int Delta, int LinesPerNotch, std::int64_t PageRows,
                      int MostPerNotch = INT_MAX) noexcept;
    // Forgets the turn kept.
    void Reset() noexcept { fRest = 0; }

private:
    int fRest = 0;
};

} // namespace vortelle
