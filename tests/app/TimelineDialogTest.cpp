// The Timeline dialog on the real main window (offscreen): Ctrl+T opens it
// beside the log, it pictures the log's entries by time, names the bar under
// the pointer, shows a bar's time in the log on a click, follows the screen,
// is emptied by the next View and closes with Esc.

#include "app/TimelineDialog.h"
#include "app/Application.h"
#include "app/uMain.h"
#include "logcore/LogTime.h"
#include "sysutil/Settings.h"
#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <string>

namespace vortelle {
namespace {

using test::WaitFor;
using test::WriteBytes;
using test::WriteLog;

class TimelineDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        const QString settings = fDir.filePath("vortelle.conf");
        WriteBytes(settings, test::SettingsText("1252"));
        testing_seam::SetSettingsSearchPaths({settings.toStdString()});
        fForm.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fForm));
    }
    void TearDown() override { testing_seam::ClearSettingsSearchPaths(); }
    QString Path(const QString& Name) const { return fDir.filePath(Name); }
    QString Status() const {
        return fForm.dlgTimeline->findChild<QLabel*>(QStringLiteral("lblTimelineStatus"))->text();
    }
    QWidget* Picture() const {
        return fForm.dlgTimeline->findChild<QWidget*>(QStringLiteral("pbxTimeline"));
    }

    QTemporaryDir fDir;
    TfrmMain fForm;
};

// Ten minutes of a service's log from 09:30: a head every second, an error
// every tenth, each error with a stack trace line.
ByteString MinuteLog() {
    ByteString plain;
    for (int second = 0; second < 600; ++second) {
        const char* level = second % 10 == 9 ? "ERROR" : second % 10 == 4 ? "WARN" : "INFO";
        char head[64];
        std::snprintf(head, sizeof head, "2026-12-14 09:%02d:%02d %s request %d\n",
                      30 + second / 60, second % 60, level, second);
        plain += head;
        if (second % 10 == 9) {
            plain += "    at Service.handle(Service.java:7)\n";
        }
    }
    return plain;
}

TEST_F(TimelineDialogTest, CtrlTPicturesTheLogAndAClickShowsTheTimeOfItsBar) {
    WriteLog(Path("minute.log"), MinuteLog());
    RunGuarded([&] { fForm.LoadFile(Path("minute.log")); });
    QTest::keyClick(fForm.memLog, Qt::Key_T, Qt::ControlModifier);
    ASSERT_NE(fForm.dlgTimeline, nullptr);
    EXPECT_TRUE(fForm.dlgTimeline->isVisible());
    EXPECT_FALSE(fForm.dlgTimeline->isModal());
    EXPECT_EQ(fForm.dlgTimeline->windowTitle(), QStringLiteral("Timeline"));
    ASSERT_NE(Picture(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fForm.dlgTimeline));
    const TTimeline& timeline = fForm.dlgTimeline->Model().Timeline();
    ASSERT_FALSE(timeline.Empty());
    std::uint64_t errors = 0;
    std::uint64_t entries = 0;
    for (const TTimelineBar& bar : timeline.Bars()) {
        errors += bar.Errors;
        entries += bar.Entries();
    }
    EXPECT_EQ(entries, 600U);
    EXPECT_EQ(errors, 60U);
    EXPECT_TRUE(Status().startsWith(QStringLiteral("600 entries, a bar each ")))
        << Status().toStdString();
    // The memo's first screen is marked.
    EXPECT_TRUE(fForm.dlgTimeline->Model().Picture().Screen.has_value());

    // The bar of 09:35:00, hovered and clicked: the memo shows its first
    // entry.
    ASSERT_EQ(timeline.Interval() % kMicrosPerSecond, 0);
    ASSERT_EQ(300 * kMicrosPerSecond % timeline.Interval(), 0);
    const std::int64_t at = (std::int64_t{20801} * 86400 + 9 * 3600 + 35 * 60) * kMicrosPerSecond;
    const QPoint point(static_cast<int>(timeline.XOf(at) + timeline.BarWidth() / 2), 10);
    QMouseEvent move(QEvent::MouseMove, point, Picture()->mapToGlobal(point), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Picture(), &move);
    EXPECT_TRUE(Status().startsWith(QStringLiteral("2026-12-14 09:35:00 \u2013 09:35:")))
        << Status().toStdString();
    // Over the top of the text, where the line will be shown, the dialog
    // moves off it as Find moves off its match.
    const QPoint textTop = fForm.memLog->viewport()->mapToGlobal(QPoint(0, 0));
    fForm.dlgTimeline->move(fForm.dlgTimeline->x(), textTop.y() - 10);
    QTest::mouseClick(Picture(), Qt::LeftButton, {}, point);
    QCoreApplication::processEvents();
    const QRect row = fForm.memLog->cursorRect();
    const QRect shown(fForm.memLog->viewport()->mapToGlobal(QPoint(0, row.top())),
                      QSize(fForm.memLog->viewport()->width(), row.height()));
    EXPECT_FALSE(fForm.dlgTimeline->frameGeometry().intersects(shown))
        << "dialog " << fForm.dlgTimeline->frameGeometry().top() << "-"
        << fForm.dlgTimeline->frameGeometry().bottom() << ", line " << shown.top() << "-"
        << shown.bottom();
    EXPECT_EQ(fForm.memLog->textCursor().block().text(),
              QStringLiteral("2026-12-14 09:35:00 INFO request 300"));
    EXPECT_EQ(fForm.memLog->textCursor().selectedText(),
              QStringLiteral("2026-12-14 09:35:00 INFO request 300"));

    // Scrolling the memo moves the mark of the screen.
    const auto before = fForm.dlgTimeline->Model().Picture().Screen;
    fForm.memLog->verticalScrollBar()->setValue(0);
    fForm.dlgTimeline->Refresh();
    const auto top = fForm.dlgTimeline->Model().Picture().Screen;
    ASSERT_TRUE(before && top);
    EXPECT_LT(top->Left, before->Left);

    // Esc closes it; Ctrl+T opens it again.
    QTest::keyClick(fForm.dlgTimeline, Qt::Key_Escape);
    EXPECT_FALSE(fForm.dlgTimeline->isVisible());
    fForm.ShowTimeline();
    EXPECT_TRUE(fForm.dlgTimeline->isVisible());
}

TEST_F(TimelineDialogTest, ALogWithoutTimesSaysSoAndTheNextViewEmptiesThePicture) {
    WriteLog(Path("minute.log"), MinuteLog());
    WriteLog(Path("plain.log"), "no times here\njust lines\n");
    RunGuarded([&] { fForm.LoadFile(Path("minute.log")); });
    fForm.ShowTimeline();
    ASSERT_FALSE(fForm.dlgTimeline->Model().Timeline().Empty());
    RunGuarded([&] { fForm.LoadFile(Path("plain.log")); });
    // Emptied at once, filled again by the dialog's timer.
    EXPECT_TRUE(fForm.dlgTimeline->Model().Timeline().Empty());
    ASSERT_TRUE(WaitFor([&] { return Status() == QStringLiteral("This log has no timestamps."); }));

    // A large log: no times until its background pass gives them.
    test::SetMemoCapacity(fForm, 100);
    RunGuarded([&] { fForm.LoadFile(Path("minute.log")); });
    ASSERT_TRUE(fForm.Model().Large().IsOpen());
    fForm.dlgTimeline->Refresh();
    EXPECT_EQ(Status(), QStringLiteral("No times yet"));
}

} // namespace
} // namespace vortelle
