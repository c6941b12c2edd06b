/*
 * Computes a new vertical place for a dialog that covers a found match, from the three boxes
 * alone.
 */
#include "view/DialogPlacement.h"

#include <algorithm>

namespace vortelle {

std::optional<TBox> DialogClearOf(const TBox& Dialog, const TBox& Match, const TBox& Screen) {
    if (!Dialog.Overlaps(Match)) {
        return std::nullopt;
    }
    const int height = Dialog.Bottom - Dialog.Top;
    const int above = Match.Top - Screen.Top;
    const int below = Screen.Bottom - Match.Bottom;
    int top = 0;
    if (above >= height) {
        top = Match.Top - height;
    } else if (below >= height) {
        top = Match.Bottom;
    } else {
        top = above >= below ? Screen.Top : Screen.Bottom - height;
    }
    // The inner max keeps the upper bound from falling below the lower one when the dialog is
    // taller than the screen; its top is then Screen.Top.
    top = std::clamp(top, Screen.Top, std::max(Screen.Top, Screen.Bottom - height));
    return TBox{Dialog.Left, top, Dialog.Right, top + height};
}

} // namespace vortelle
