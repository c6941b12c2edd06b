// Entry of the viewer's tests: one application object for every test and the
// offscreen platform unless another is asked for. No pass phrase source is
// installed: the viewer takes its pass phrase from the settings file the
// tests write.

#include "app/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Listing the tests at build time has no display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    vortelle::TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
