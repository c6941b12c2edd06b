// Starts the real viewer offscreen, with the smoke hook preloaded to look at
// the window and close it: it starts, shows its caption, shows an error in
// the error box, runs on, and exits with code 0 when its window is closed.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TRun {
    int ExitCode = -1;
    bool Finished = false;
    QString Output;
};

TRun RunViewer(const QString& Program, const QStringList& Arguments,
               const QString& ScaleFactor = QString()) {
    QProcess viewer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!ScaleFactor.isEmpty()) {
        environment.insert("QT_SCALE_FACTOR", ScaleFactor);
    }
    environment.insert("LD_PRELOAD", VORTELLE_SMOKE_HOOK);
    // The hook is not built with the sanitizers, so the sanitizer runtime is
    // not the first library loaded in a sanitizer build.
    const QString asan = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS",
                       (asan.isEmpty() ? QString() : asan + ":") + "verify_asan_link_order=0");
    viewer.setProcessEnvironment(environment);
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.start(Program, Arguments);
    TRun run;
    run.Finished = viewer.waitForFinished(60000);
    if (!run.Finished) {
        viewer.kill();
        viewer.waitForFinished();
    }
    run.ExitCode = viewer.exitStatus() == QProcess::NormalExit ? viewer.exitCode() : -1;
    run.Output = QString::fromUtf8(viewer.readAllStandardOutput());
    return run;
}

TEST(Smoke, TheViewerStartsShowsAnErrorRunsOnAndClosesWithExitCodeZero) {
    const QString expected = "caption=Vortelle (" VORTELLE_VERSION ")\n"
                             "size=794x771\n"
                             "top-left-on-screen=yes\n"
                             "box-title=vortelle\n"
                             "box-text=Smoke test error.\n";
    // Arguments other than Qt's own change nothing.
    for (const QStringList& extra :
         {QStringList{}, QStringList{"some.log", "--view", "-x", "/etc/passwd"}}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const TRun run = RunViewer(VORTELLE_BINARY, QStringList{"-platform", "offscreen"} + extra);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Output, expected);
    }
}

// Scaled by 1.5, the window is larger than the offscreen screen both ways.
TEST(Smoke, AWindowLargerThanTheScreenKeepsItsTitleBarOnScreen) {
    const TRun run = RunViewer(VORTELLE_BINARY, {"-platform", "offscreen"}, "1.5");
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Output.contains("\ntop-left-on-screen=yes\n")) << run.Output.toStdString();
}

TEST(Smoke, ACopyNamedMyViewerTitlesItsErrorBoxesMy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath("MY.VIEWER");
    ASSERT_TRUE(QFile::copy(VORTELLE_BINARY, copy));
    const TRun run = RunViewer(copy, {"-platform", "offscreen"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Output.contains("\nbox-title=My\n")) << run.Output.toStdString();
}

} // namespace
