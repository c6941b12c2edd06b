// Entry of the viewer's tests: one application object for every test, the
// offscreen platform unless another is asked for, and a known pass phrase.

#include "app/Application.h"
#include "crypto/Encryption.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Listing the tests at build time has no display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    vortelle::TApplication application(argc, argv);
    vortelle::SetDefaultPassphraseSource(
        [] { return vortelle::ByteString(vortelle::test::kTestPassphrase); });
    return RUN_ALL_TESTS();
}
