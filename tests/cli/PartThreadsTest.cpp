// The part threads of vortelle-cat's passes: every part of every run taken
// exactly once, by helpers that spin or sleep between runs, and the error of
// a part thrown by the run that met it.

#include "cli/PartThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace vortelle {
namespace {

TEST(PartThreads, EveryPartOfEveryRunOnceWhetherHelpersSpinOrSleep) {
    for (const int spins : {1 << 12, 0}) {
        SCOPED_TRACE("spins " + std::to_string(spins));
        std::vector<std::atomic<int>> taken(64);
        TPartThreads threads(
            4, [&](std::size_t Part) { taken[Part].fetch_add(1); }, spins);
        EXPECT_GE(threads.Count(), 1u);
        for (int round = 0; round < 500; ++round) {
            const std::size_t parts = 1 + static_cast<std::size_t>(round) % taken.size();
            threads.Run(parts);
            for (std::size_t k = 0; k < taken.size(); ++k) {
                ASSERT_EQ(taken[k].exchange(0), k < parts ? 1 : 0) << "round " << round;
            }
        }
    }
}

TEST(PartThreads, APartsErrorIsThrownByItsRunAndTheNextRunGoesOn) {
    std::atomic<int> done{0};
    bool fail = true;
    TPartThreads threads(3, [&](std::size_t Part) {
        if (fail && Part == 5) {
            throw std::runtime_error("part 5");
        }
        done.fetch_add(1);
    });
    EXPECT_THROW(threads.Run(8), std::runtime_error);
    // The other parts ran all the same.
    EXPECT_EQ(done.load(), 7);
    fail = false;
    done = 0;
    EXPECT_NO_THROW(threads.Run(8));
    EXPECT_EQ(done.load(), 8);
}

} // namespace
} // namespace vortelle
