#pragma once

// Where a dialog that stays open beside the log (Find) goes when the text it
// found is shown: clear of the match, so that the user sees what was found.
// Screen coordinates, in the window's unit.

#include <optional>

namespace vortelle {

struct TBox {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool Overlaps(const TBox& Other) const noexcept {
        return Left < Other.Right && Other.Left < Right && Top < Other.Bottom && Other.Top < Bottom;
    }
};

// The top left corner Dialog moves to so that it does not cover Match, or
// nullopt when it covers it not: above the match when it fits there on
// Screen, else below it, else (no room either way) the side with more room,
// the dialog kept on Screen. Its x stays.
std::optional<TBox> DialogClearOf(const TBox& Dialog, const TBox& Match, const TBox& Screen);

} // namespace vortelle
