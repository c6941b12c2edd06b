/*
 * Runs DialogClearOf over a table of dialog and match boxes on one screen, checking whether the
 * dialog moves and where its top lands.
 */
#include "view/DialogPlacement.h"

#include <gtest/gtest.h>

namespace vortelle {
namespace {

TEST(DialogPlacement, TheDialogGoesAboveOrBelowTheMatchWithinTheScreen) {
    const TBox screen{0, 0, 1000, 800};
    // Dialogs 150 high.
    struct Case {
        const char* Name;
        int DialogTop;
        TBox Match;
        // Empty when the dialog must stay where it is.
        std::optional<int> Top;
    };
    const Case cases[] = {
        {"clear of it: stays", 300, {0, 500, 1000, 520}, std::nullopt},
        {"touching its bottom edge: clear", 300, {0, 450, 1000, 470}, std::nullopt},
        {"covered, room above", 300, {0, 400, 1000, 420}, 250},
        {"covered, no room above: below", 50, {0, 100, 1000, 120}, 120},
        {"no room either way: the larger side, on screen", 300, {0, 330, 1000, 700}, 180},
        {"the larger side below", 0, {0, 60, 1000, 700}, 650},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TBox dialog{100, c.DialogTop, 400, c.DialogTop + 150};
        const std::optional<TBox> moved = DialogClearOf(dialog, c.Match, screen);
        // Stops the test on a mismatch, so *c.Top is read only when set.
        ASSERT_EQ(moved.has_value(), c.Top.has_value());
        if (moved) {
            EXPECT_EQ(moved->Top, *c.Top);
            EXPECT_EQ(moved->Bottom - moved->Top, 150);
            EXPECT_EQ(moved->Left, 100);
            EXPECT_GE(moved->Top, screen.Top);
            EXPECT_LE(moved->Bottom, screen.Bottom);
        }
    }
}

} // namespace
} // namespace vortelle
