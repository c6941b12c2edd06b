// The real viewer keeps what it shows in: once its window waits for the
// user, the other processes of its user cannot reach its memory through
// /proc or ptrace, and a crash leaves no core file.

#include "tests/support/UnprivilegedProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vortelle {
namespace {

using test::TChildProcess;
using test::TOpenFolder;

// A developer's build configured with VORTELLE_ALLOW_CORE_DUMPS=ON keeps
// dumps and debugging: there the tests expect the opposite.
#if defined(VORTELLE_ALLOW_CORE_DUMPS)
constexpr bool kGuarded = false;
#else
constexpr bool kGuarded = true;
#endif

// The viewer as a user without privileges on the offscreen platform, with a
// home and a runtime folder of its own.
class GuardedViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = test::UnprivilegedRunUnavailable();
        if (!why.empty()) {
            GTEST_SKIP() << "cannot run the viewer as a user without privileges: " << why;
        }
        fViewer = test::CopyProgram(VORTELLE_BINARY, fPrograms.Path());
        const std::filesystem::path runtime = fPrograms.Path() / "runtime";
        std::filesystem::create_directory(runtime);
        ASSERT_EQ(::chown(runtime.c_str(), test::UnprivilegedUser(), static_cast<gid_t>(-1)), 0);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        fEnvironment = {"QT_QPA_PLATFORM=offscreen", "HOME=" + fPrograms.Path().string(),
                        "XDG_RUNTIME_DIR=" + runtime.string()};
    }

    // Starts it in the working folder and waits until its window is up and
    // its event loop waits for the user.
    std::unique_ptr<TChildProcess> StartWaiting() {
        auto viewer = std::make_unique<TChildProcess>(
            std::vector<std::string>{fViewer, "-platform", "offscreen"},
            test::TStartOptions{.Folder = fWork.Path(), .Environment = fEnvironment});
        EXPECT_TRUE(viewer->WaitUntilIdleInPoll(std::chrono::seconds(120)))
            << "the viewer did not come to wait in its event loop";
        return viewer;
    }

    TOpenFolder fPrograms;
    TOpenFolder fWork;
    std::string fViewer;
    std::vector<std::string> fEnvironment;
};

TEST_F(GuardedViewerTest, OtherProcessesOfItsUserCannotReachItsMemory) {
    const auto viewer = StartWaiting();
    ASSERT_FALSE(HasFailure());
    test::ExpectMemoryGuarded(viewer->Pid(), kGuarded);
}

TEST_F(GuardedViewerTest, ACrashWhileItsWindowIsUpLeavesNoCoreFile) {
    const std::string why = test::CoresNotLeftInWorkingFolder();
    if (!why.empty()) {
        GTEST_SKIP() << "nothing to see here: " << why;
    }
    const auto viewer = StartWaiting();
    ASSERT_FALSE(HasFailure());
    test::ExpectCrashLeavesNoCore(*viewer, fWork, kGuarded);
}

} // namespace
} // namespace vortelle
