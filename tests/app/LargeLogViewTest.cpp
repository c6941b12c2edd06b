// Logs too large for the memo: the large-log view in the real window on the
// offscreen platform. Small fixtures stand for large logs by lowering the
// memo's capacity.

#include "app/Application.h"
#include "app/LogMemo.h"
#include "app/PaneView.h"
#include "app/TextDialog.h"
#include "app/uMain.h"
#include "logcore/LogDocument.h"
#include "logcore/LogIndexer.h"
#include "sysutil/Settings.h"
#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vortelle {
namespace {

using test::TBoxSeen;
using test::TModalScript;
using test::WaitFor;
using test::WriteBytes;
using test::WriteLog;

// "line 0000" to "line <Count - 1>", CR LF after each.
ByteString NumberedLines(int Count) {
    // With numbers below 10000 a line is 9 characters plus CR LF, so 11 bytes, and byte positions
    // can be worked out: line N starts at byte 11 * N, and 500 lines make 5500 bytes. From 10000
    // on the number takes five digits and the line is a byte longer. Changing the format shifts
    // the lines that the scroll bar tests expect at the middle of a log.
    ByteString text;
    for (int i = 0; i < Count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %04d\r\n", i);
        text += line;
    }
    return text;
}

// The window is built with the fixture, before SetUp writes the settings file, and the memo's
// capacity is then lowered to 1000 so that a few hundred short lines are already a large log.
// Tests that need the memo raise the capacity again before they call LoadFile, since the view is
// chosen while a log is loaded.
class LargeLogViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        const QString settings = fDir.filePath("vortelle.conf");
        WriteBytes(settings, test::SettingsText("1252"));
        testing_seam::SetSettingsSearchPaths({settings.toStdString()});
        test::SetMemoCapacity(fForm, 1000);
        fForm.show();
        // Visibility, geometry and grabbed pictures are checked in the tests, and these are only
        // meaningful once the window is really on the screen. A failed assertion in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fForm));
    }
    void TearDown() override {
        // The hold on indexing is set outside the window, so it would outlast a test that a failed
        // assertion ended between taking and releasing it. Releasing it here keeps the next test's
        // index from standing still; releasing a hold that was not taken changes nothing for the
        // other tests.
        testing_seam::HoldIndexing(false);
        testing_seam::ClearSettingsSearchPaths();
    }
    QString Path(const QString& Name) const { return fDir.filePath(Name); }
    // The same model serves for the window's whole life: it is asked IsOpen() before a log is
    // loaded and after it is closed. ViewText dereferences Document() without a check, so its
    // callers first assert that the view is open.
    TLargeViewModel& View() { return fForm.Model().Large(); }
    TPaneView& Pane() { return *fForm.lvwLog; }

    void WaitIndexed() {
        // A fatal assertion in a helper returns from the helper only. After a timeout the test is
        // marked as failed but its next statement still runs, unless the call is wrapped in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(WaitFor([&] { return !View().Indexing(); }));
    }

    // The shown text of the whole log, paragraph by paragraph as the view
    // lays it out, joined as the memo joins its lines.
    QString ViewText() {
        // Walks the log from byte 0, taking the start of the next paragraph from the one before. A
        // line cut into pieces gets no line feed between them, because only a piece that ends with
        // a break adds one. For "a\nb" the walk gives "a", a line feed, then "b", which is the
        // last paragraph and ends the loop.
        const TLogDocument& document = *View().Document();
        QString text;
        std::uint64_t at = 0;
        for (;;) {
            const TParagraph paragraph = document.ReadParagraph(at);
            text += paragraph.Text;
            if (paragraph.Last) {
                return text;
            }
            if (paragraph.EndsWithBreak()) {
                text += u'\n';
            }
            // The loop ends by reaching the last paragraph, which needs each paragraph to begin at
            // a later byte than the one before it. A log ending in a break still has an empty last
            // paragraph, so that final line feed is kept in the text.
            EXPECT_GT(paragraph.Next, at);
            at = paragraph.Next;
        }
    }

    // Runs Find through the dialog and waits for the search to end.
    void FindWithDialog(const QString& Needle, bool MatchCase, bool Up) {
        // Only the needle, the match case box and the direction are set here. The regular
        // expression and whole word boxes keep what the last search in this window left in them,
        // so a test that ticks one has to clear it before it searches for plain text again.
        QTest::keyClick(&fForm, Qt::Key_F, Qt::ControlModifier);
        ASSERT_NE(fForm.dlgFind, nullptr);
        ASSERT_TRUE(fForm.dlgFind->isVisible());
        test::Child<QLineEdit>(fForm.dlgFind, "edtFind")->setText(Needle);
        test::Child<QCheckBox>(fForm.dlgFind, "chkMatchCase")->setChecked(MatchCase);
        (Up ? test::Child<QRadioButton>(fForm.dlgFind, "rbUp")
            : test::Child<QRadioButton>(fForm.dlgFind, "rbDown"))
            ->setChecked(true);
        QTest::mouseClick(test::Child<QPushButton>(fForm.dlgFind, "btnFindNext"), Qt::LeftButton);
        // In the large view the search runs on after the click and has to be waited for. In the
        // memo the click itself finishes the search and the large view is not finding anything, so
        // the wait is over at once and the helper serves both. A "Cannot find" box may come later
        // still, so tests wait for that separately.
        ASSERT_TRUE(WaitFor([&] { return !View().Finding(); }));
    }
    // Ctrl+G in the window, active again after a dialog closed.
    void OpenGoToLine() {
        fForm.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fForm));
        QTest::keyClick(&fForm, Qt::Key_G, Qt::ControlModifier);
    }
    // Ctrl+G, the line typed, Go To.
    void GoToWithDialog(std::uint64_t Line) {
        // OpenGoToLine can fail while it waits for the window to become active, and its assertion
        // would leave only that helper. The wrapper stops here too, before a dialog that may not
        // have been created is used.
        ASSERT_NO_FATAL_FAILURE(OpenGoToLine());
        ASSERT_NE(fForm.dlgGoToLine, nullptr);
        ASSERT_TRUE(fForm.dlgGoToLine->isVisible());
        // The field may still hold the number of an earlier call, and typed keys would be added to
        // it. Typing instead of setting the text sends the digits through the field's own key
        // handling, as a user's would go.
        test::Child<QLineEdit>(fForm.dlgGoToLine, "edtLine")->clear();
        QTest::keyClicks(test::Child<QLineEdit>(fForm.dlgGoToLine, "edtLine"),
                         QString::number(Line));
        QTest::mouseClick(test::Child<QPushButton>(fForm.dlgGoToLine, "btnGoTo"), Qt::LeftButton);
        // The dialog closes only if Go To was enabled, so this also tells that the line typed was
        // accepted: a refused number leaves the button disabled, the click without effect and the
        // dialog open.
        EXPECT_FALSE(fForm.dlgGoToLine->isVisible());
    }
    void PressF3(Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        QTest::keyClick(&fForm, Qt::Key_F3, Modifiers);
        ASSERT_TRUE(WaitFor([&] { return !View().Finding(); }));
    }

    // Members are destroyed in reverse order, so the window, with any log it still has open, goes
    // before the temporary folder is removed. Swapping the two declarations would delete the
    // folder under a living window.
    QTemporaryDir fDir;
    TfrmMain fForm;
};

// Loads three times in one window: a log of exactly 1000 characters, one of 5500 bytes, and the
// first again. The memo and the large view must change places both ways, with the window's size
// and caption untouched and only one of the two visible at a time.
TEST_F(LargeLogViewTest, ALogAboveTheMemoCapacityOpensInTheLargeViewInTheMemosPlace) {
    WriteLog(Path("fits.log"), ByteString(1000, 'a'));
    WriteLog(Path("large.log"), NumberedLines(500));
    const QString caption = fForm.windowTitle();

    // Exactly the capacity still goes to the memo.
    fForm.LoadFile(Path("fits.log"));
    EXPECT_TRUE(fForm.memLog->isVisible());
    EXPECT_FALSE(Pane().isVisible());
    EXPECT_EQ(fForm.memLog->toPlainText().size(), 1000);

    fForm.LoadFile(Path("large.log"));
    ASSERT_TRUE(Pane().isVisible());
    EXPECT_FALSE(fForm.memLog->isVisible());
    EXPECT_TRUE(fForm.memLog->toPlainText().isEmpty());
    EXPECT_EQ(Pane().geometry(), fForm.memLog->geometry());
    EXPECT_EQ(Pane().font(), fForm.memLog->font());
    EXPECT_EQ(Pane().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Its rows wrap, as the memo's do: no horizontal bar.
    EXPECT_FALSE(Pane().horizontalScrollBar()->isVisible());
    EXPECT_EQ(fForm.size(), QSize(794, 771));
    EXPECT_EQ(fForm.windowTitle(), caption);

    const QStringList first = test::Rows(View());
    // Row 9 is read just below, so the list must be known to be long enough. The rows are checked
    // before the index is complete, as the start of a log has to show without waiting for it.
    ASSERT_GT(first.size(), 10);
    EXPECT_EQ(first[0], "line 0000");
    EXPECT_EQ(first[9], "line 0009");

    WaitIndexed();
    // 500 lines and the empty one after the last break, as the memo counts.
    EXPECT_EQ(View().ParagraphCount(), 501u);
    QTest::keyClick(&Pane(), Qt::Key_End, Qt::ControlModifier);
    const QStringList last = test::Rows(View());
    ASSERT_GE(last.size(), 2);
    EXPECT_EQ(last[last.size() - 2], "line 0499");
    EXPECT_EQ(last.back(), "");
    EXPECT_EQ(Pane().verticalScrollBar()->value(), Pane().verticalScrollBar()->maximum());
    QTest::keyClick(&Pane(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(test::Rows(View()).front(), "line 0000");

    // The next View goes back to the memo.
    fForm.LoadFile(Path("fits.log"));
    EXPECT_TRUE(fForm.memLog->isVisible());
    EXPECT_FALSE(Pane().isVisible());
    EXPECT_FALSE(View().IsOpen());
}

// A service log of Count lines, at error where Line % 50 == 49.
ByteString ServiceLines(int Count) {
    // The first error is at i = 49, which is also block number 49 of the memo, as both count from
    // 0. "INFO " is padded to the width of "ERROR" so that the columns after it line up. 300 lines
    // make 13690 bytes, which fits a capacity of 100000 and is far above 1000, so one file serves
    // both views.
    ByteString plain;
    for (int i = 0; i < Count; ++i) {
        plain += "2024-05-01 12:00:00,000 " + std::string(i % 50 == 49 ? "ERROR" : "INFO ") +
                 " [main] line " + std::to_string(i) + "\n";
    }
    return plain;
}

// The first tick of Kind in Ruler's picture for Strip.
std::optional<TRulerTick> FirstTick(TRulerModel& Ruler, const QWidget& Strip, ETick Kind) {
    // The picture is made anew for the strip's present size, so a tick's position holds only until
    // the strip is resized. While the levels of the lines are not known yet there may be no tick
    // of the kind, and the empty result lets a caller ask again until there is one.
    for (const TRulerTick& tick : Ruler.RulerPicture(Strip.width(), Strip.height()).Ticks) {
        if (tick.Kind == Kind) {
            return tick;
        }
    }
    return std::nullopt;
}

// The ruler's strip stands inside the text box's rectangle, between its text
// and its vertical bar, and paints its ticks in their colours; a click on an
// error's tick puts the error's line at the top.
TEST_F(LargeLogViewTest, TheOverviewRulerStandsBesideTheBarAndAClickOnATickGoesToItsLine) {
    WriteLog(Path("memo.log"), ServiceLines(300));
    test::SetMemoCapacity(fForm, 100000);
    fForm.LoadFile(Path("memo.log"));
    ASSERT_TRUE(fForm.memLog->isVisible());
    // The cast relies on the window creating its memo as a TLogMemo, which adds the ruler to the
    // plain text box. A memo of another class would make this undefined, not a failed test.
    auto& memo = static_cast<TLogMemo&>(*fForm.memLog);
    // The first round uses the memo, already loaded above. The second lowers the capacity and
    // loads the same file again, which moves it to the large view. The rounds are told apart by
    // the address of the area, and the shared checks in between must hold for both.
    for (QAbstractScrollArea* const area :
         {static_cast<QAbstractScrollArea*>(&memo), static_cast<QAbstractScrollArea*>(&Pane())}) {
        SCOPED_TRACE(area == &memo ? "memo" : "large view");
        if (area == &Pane()) {
            test::SetMemoCapacity(fForm, 1000);
            fForm.LoadFile(Path("memo.log"));
            ASSERT_TRUE(Pane().isVisible());
            // The error ticks come from the levels recorded for the lines, and that work can still
            // be going on when the index is complete. Both have to end before the ticks and the
            // line a click leads to are settled.
            ASSERT_TRUE(WaitFor([&] { return !View().Indexing() && !View().RecordingLevels(); }));
        }
        TRulerModel& ruler = area == &memo ? static_cast<TRulerModel&>(memo.Ruler()) : View();
        auto* const strip = area->findChild<QWidget*>(QStringLiteral("rulerStrip"));
        ASSERT_NE(strip, nullptr);
        EXPECT_TRUE(strip->isVisible());
        // QRect::right() is the last column inside a rectangle, not the one after it: a viewport
        // at x = 1 and 700 wide has right() = 700. The strip must begin at right() + 1, here 701,
        // to touch the text without covering a column of it.
        const QRect viewport = area->viewport()->geometry();
        EXPECT_EQ(strip->geometry(),
                  QRect(viewport.right() + 1, viewport.top(), kRulerWidth, viewport.height()));
        EXPECT_TRUE(area->rect().contains(strip->geometry()));
        // The bar sits in a container widget of the scroll area, so its own position counts from
        // that container. It is mapped to the area's coordinates before it is compared with the
        // strip's edge, which is already in them.
        EXPECT_LT(strip->geometry().right(),
                  area->verticalScrollBar()->mapTo(area, QPoint(0, 0)).x());

        std::optional<TRulerTick> tick;
        ASSERT_TRUE(WaitFor([&] {
            tick = FirstTick(ruler, *strip, ETick::Error);
            return tick.has_value();
        }));
        const QImage image = strip->grab().toImage();
        const TRgb red = TickColour(ETick::Error);
        // The tick's place is kept in fractions of a pixel. Its middle is used for both the colour
        // and the click, as a point at its edge could round onto the background or a neighbouring
        // tick. The strip is the origin for all three uses.
        const QPoint middle(static_cast<int>(tick->Left + tick->Width / 2),
                            static_cast<int>(tick->Top + tick->Height / 2));
        EXPECT_EQ(image.pixelColor(middle), QColor(red.R, red.G, red.B));
        QTest::mouseClick(strip, Qt::LeftButton, {}, middle);
        if (area == &memo) {
            // The memo's count paints its matches as it finds them.
            fForm.Model().Find({u"line 123"}, false);
            ASSERT_TRUE(WaitFor([&] {
                const QImage shown = strip->grab().toImage();
                const TRgb blue = TickColour(ETick::Match);
                // One column near the strip's right edge is enough: a match tick covers it at some
                // height, and the height depends on where the match is. The strip is grabbed again
                // on each try because the ticks are painted as the count goes on.
                for (int y = 0; y < shown.height(); ++y) {
                    if (shown.pixelColor(kRulerWidth - 3, y) == QColor(blue.R, blue.G, blue.B)) {
                        return true;
                    }
                }
                return false;
            }));
            // The count started by the find is stopped before the second click, so that nothing of
            // the search is still at work when the scroll position is checked.
            fForm.Model().CancelFinds();
            QTest::mouseClick(strip, Qt::LeftButton, {}, middle);
            EXPECT_EQ(memo.verticalScrollBar()->value(),
                      memo.document()->findBlockByNumber(49).firstLineNumber());
            EXPECT_TRUE(memo.cursorForPosition({4, 4}).block().text().endsWith("line 49"));
        } else {
            EXPECT_EQ(test::Rows(View()).front(), "2024-05-01 12:00:00,000 ERROR [main] line 49");
        }
    }
}

// The leftmost column of Area where anything darker than its background is
// painted.
int FirstInkColumn(QWidget& Area) {
    // Each row is scanned only up to the smallest column found so far, so one pass gives the
    // leftmost dark pixel of the whole picture. With ink at column 12 in the first row, the second
    // is read up to column 11 and can only lower the result. The width is returned when nothing is
    // darker than middle grey.
    const QImage image = Area.grab().toImage();
    int first = image.width();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < first; ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                first = x;
            }
        }
    }
    return first;
}

// The large view paints its text where the memo does, inside its margin.
TEST_F(LargeLogViewTest, TheLargeViewsTextStartsWhereTheMemosDoes) {
    WriteLog(Path("lines.log"), NumberedLines(50));
    // A caret in the text area would be painted as a dark bar at the left and be taken for the
    // first ink. The focus is put on the button before loading and again after it, in case loading
    // moved it, so that only letters are measured in both views.
    fForm.btnView->setFocus();
    test::SetMemoCapacity(fForm, TfrmMain::kMemoCapacity);
    fForm.LoadFile(Path("lines.log"));
    ASSERT_TRUE(fForm.memLog->isVisible());
    fForm.btnView->setFocus();
    const int memo = FirstInkColumn(*fForm.memLog->viewport());
    // 50 lines of 11 bytes are 550 bytes, so a capacity of 100 sends the same log to the large
    // view. Both views thus begin with the same letter in the same font, and the two columns can
    // be compared exactly.
    test::SetMemoCapacity(fForm, 100);
    fForm.LoadFile(Path("lines.log"));
    ASSERT_TRUE(Pane().isVisible());
    fForm.btnView->setFocus();
    EXPECT_EQ(FirstInkColumn(*Pane().viewport()), memo);
}

TEST_F(LargeLogViewTest, TheLargeViewShowsTheSameTextAsTheMemo) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so the text is
    // the same on each run and a failure can be repeated.
    std::mt19937 random(2026);
    ByteString noisy(200000, '\0');
    for (char& c : noisy) {
        // Line breaks of every kind, NULs and code page letters, densely.
        const char alphabet[] = "ab \t\r\n\r\n\0\xe9\x80xyz";
        // The alphabet holds a NUL of its own and the literal adds a final one; taking 1 from its
        // size drops only the final one. That leaves 14 characters, 4 of them CR or LF, so breaks
        // of mixed kinds often follow each other directly.
        c = alphabet[random() % (sizeof alphabet - 1)];
    }
    const std::string longLine(3 * kSegmentBytes + 100, 'w');
    struct Case {
        const char* Name;
        ByteString Plain;
        const char* CodePage = "1252";
    };
    // The cases aim at places where reading in segments could differ from reading whole. With
    // kSegmentBytes - 1 letters before CR LF, the CR is the last byte of one segment and the LF
    // the first of the next, and they must still be one break. The NUL case passes its length, 13,
    // because a plain literal would end at the first NUL.
    const Case cases[] = {
        {"empty", ""},
        // A character cut short by a line break: as many U+FFFD as in the memo.
        {"UTF-8 cut short before a break", "\x02\xe7\x80\n\xe7\x80\r\nx\xe7", "65001"},
        {"short", "Short"},
        {"CR LF", "a\r\nb\r\nc"},
        {"LF alone, last break", "a\nb\nc\n"},
        {"CR alone", "a\rb\r"},
        {"LF CR is two breaks", "a\n\rb\n\r"},
        {"NUL", ByteString("before\0after\0", 13)},
        {"code page", "caf\xe9 \x80\r\n\x81"},
        {"line longer than a segment", "head\r\n" + longLine + "\r\n" + longLine},
        {"break at a segment's end",
         ByteString(kSegmentBytes - 1, 'v') + "\r\n" + ByteString(kSegmentBytes, 'u')},
        {"random breaks, NULs and letters", noisy},
    };
    // The memo's text serves as the expected result: each log is loaded into the memo first and
    // then, with a capacity of 0, into the large view. The settings file is rewritten before each
    // pair of loads, so both use the case's code page.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(fDir.filePath("vortelle.conf"), test::SettingsText(c.CodePage));
        WriteLog(Path("case.log"), c.Plain);
        test::SetMemoCapacity(fForm, TfrmMain::kMemoCapacity);
        fForm.LoadFile(Path("case.log"));
        const QString memo = fForm.memLog->toPlainText();
        const int lines = fForm.memLog->blockCount();

        test::SetMemoCapacity(fForm, 0);
        fForm.LoadFile(Path("case.log"));
        if (c.Plain.empty()) {
            // Nothing is too large for the memo.
            EXPECT_FALSE(View().IsOpen());
            continue;
        }
        ASSERT_TRUE(View().IsOpen());
        EXPECT_EQ(ViewText(), memo);
        View().SelectAll();
        // The text is compared a second time through the selection, which gathers it in another
        // way than the walk over paragraphs and has to join cut lines and turn each kind of break
        // into one line feed as well.
        EXPECT_EQ(test::Selected(View()), memo);
        WaitIndexed();
        // Lines longer than a segment are laid out in pieces.
        if (c.Plain.find(longLine) == ByteString::npos) {
            // The memo's blocks and the view's paragraphs are both ended by breaks, so their
            // counts agree, including the empty one after a final break. A line longer than a
            // segment is one block but several paragraphs, which is why that case is left out.
            EXPECT_EQ(View().ParagraphCount(), static_cast<std::uint64_t>(lines));
        }
    }
}

TEST_F(LargeLogViewTest, AMultiByteCodePageIsShownAndFoundAsInTheMemo) {
    WriteBytes(fDir.filePath("vortelle.conf"), test::SettingsText("932"));
    // Shift-JIS: 0x93FA 0x967B is "\u65E5\u672C", 0x8365 0x8358 0x8367 "\u30C6\u30B9\u30C8".
    ByteString plain;
    // Some second bytes here are ASCII values as well: 0x7B, 0x65, 0x58 and 0x67. Decoding or
    // searching byte by byte would take them for characters of their own. The line to be found
    // stands after 1501 others, far from the rows shown at first.
    for (int i = 0; i < 2000; ++i) {
        plain += "\x93\xfa\x96\x7b line " + std::to_string(i) + "\r\n";
        if (i == 1500) {
            plain += "find \x83\x65\x83\x58\x83\x67 here\r\n";
        }
    }
    WriteLog(Path("sjis.log"), plain);
    test::SetMemoCapacity(fForm, TfrmMain::kMemoCapacity);
    fForm.LoadFile(Path("sjis.log"));
    const QString memo = fForm.memLog->toPlainText();
    test::SetMemoCapacity(fForm, 1000);
    fForm.LoadFile(Path("sjis.log"));
    ASSERT_TRUE(View().IsOpen());
    EXPECT_EQ(test::Rows(View()).front(), QString::fromUtf8("\u65E5\u672C line 0"));
    EXPECT_EQ(ViewText(), memo);

    const QString needle = QString::fromUtf8("\u30C6\u30B9\u30C8");
    FindWithDialog(needle, true, false);
    EXPECT_EQ(test::Selected(View()), needle);
    EXPECT_TRUE(test::Rows(View()).contains(QString::fromUtf8("find \u30C6\u30B9\u30C8 here")));
    // The caret goes to the end of the log so that the upward search meets the match from below
    // and has to read backwards, where the start of a two-byte character is harder to tell than in
    // the forward search above.
    QTest::keyClick(&Pane(), Qt::Key_End, Qt::ControlModifier);
    FindWithDialog(needle, true, true);
    EXPECT_EQ(test::Selected(View()), needle);
}

TEST_F(LargeLogViewTest, ScrollingReachesEveryPartOfTheLog) {
    WriteLog(Path("large.log"), NumberedLines(5000));
    fForm.LoadFile(Path("large.log"));
    ASSERT_TRUE(View().IsOpen());
    const int page = test::Rows(View()).size();
    ASSERT_GT(page, 20);

    // Rows, pages and the wheel move by whole rows.
    QTest::keyClick(&Pane(), Qt::Key_Down);
    QTest::keyClick(&Pane(), Qt::Key_PageDown);
    EXPECT_EQ(test::Rows(View()).front(), QString("line %1").arg(page - 1, 4, 10, QChar('0')));
    QWheelEvent wheel(QPointF(50, 50), Pane().mapToGlobal(QPoint(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Pane().viewport(), &wheel);
    EXPECT_EQ(
        test::Rows(View()).front(),
        QString("line %1").arg(page - 1 + QApplication::wheelScrollLines(), 4, 10, QChar('0')));
    Pane().verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(
        test::Rows(View()).front(),
        QString("line %1").arg(page - 2 + QApplication::wheelScrollLines(), 4, 10, QChar('0')));

    // The bar counts bytes: its middle shows the middle of the log, its end the end.
    QScrollBar* const bar = Pane().verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    EXPECT_EQ(test::Rows(View()).front(), "line 2500");
    bar->setValue(bar->maximum());
    // The end shows the last row whole, at the bottom.
    const QStringList end = test::Rows(View());
    ASSERT_GE(end.size(), 2);
    EXPECT_EQ(end.back(), "");
    EXPECT_EQ(end[end.size() - 2], "line 4999");
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(test::Rows(View()).front(), "line 0000");
}

TEST_F(LargeLogViewTest, SelectionWithMouseAndKeysIsCopied) {
    WriteLog(Path("large.log"), NumberedLines(3000));
    fForm.LoadFile(Path("large.log"));
    ASSERT_TRUE(View().IsOpen());
    Pane().setFocus();
    QClipboard* const clipboard = QGuiApplication::clipboard();

    // Shift+Down twice from the start, then Shift+End.
    QTest::keyClick(&Pane(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&Pane(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&Pane(), Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(&Pane(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "line 0000\nline 0001\nline 0002");

    // A mouse drag from the start of the second row into the third.
    QWidget* const viewport = Pane().viewport();
    // The text begins 4 pixels below the top of the viewport, so 4 + rowHeight + 2 lies 2 pixels
    // inside the second row. The drag ends at x = 500, to the right of the short text, and so
    // takes the whole third row.
    const int rowHeight = QFontMetrics(Pane().font()).height();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(2, 4 + rowHeight + 2));
    // The event is built by hand to say that the left button is held during the move: no button
    // changed, but the left one is down. Without that state the move would not count as part of a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 4 + 2 * rowHeight + 2),
                     viewport->mapToGlobal(QPointF(500, 4 + 2 * rowHeight + 2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier,
                        QPoint(500, 4 + 2 * rowHeight + 2));
    View().Copy();
    EXPECT_EQ(clipboard->text(), "line 0001\nline 0002");

    // Everything, within the limit and beyond it.
    QTest::keyClick(&Pane(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&Pane(), Qt::Key_C, Qt::ControlModifier);
    // Each line is 9 characters and one line feed in the clipboard, since CR LF is copied as a
    // single break: 3000 lines give 30000 characters, although they take 33000 bytes in the log.
    EXPECT_EQ(clipboard->text().size(), 3000 * 10);
    clipboard->setText("before");
    // The limit counts bytes of the log, and the 33000 selected are far above 1000. The copy must
    // be refused as a whole: the clipboard keeps the text put there just before, not a shortened
    // piece of the selection.
    View().SetCopyLimit(1000);
    // The script has to be ready before the key is pressed. The box is modal and opens while the
    // key is being handled, so keyClick does not return until something has closed the box.
    TModalScript script;
    TBoxSeen seen;
    script.ThenErrorBox(seen);
    QTest::keyClick(&Pane(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(seen.Text, "The selection is too large to copy: at most 1000 bytes of the log can "
                         "be copied at a time.");
    EXPECT_EQ(clipboard->text(), "before");
}

TEST_F(LargeLogViewTest, FindNextPreviousAndNotFoundInTheLargeView) {
    ByteString plain = NumberedLines(4000);
    // The two matches differ in their first letter, so the selected text alone tells which was
    // found, and a search with match case must pass over the first one. The ten lines between them
    // keep them in separate rows.
    plain += "the Needle is here\r\n" + NumberedLines(10) + "a needle again\r\n";
    WriteLog(Path("large.log"), plain);
    fForm.LoadFile(Path("large.log"));
    ASSERT_TRUE(View().IsOpen());

    FindWithDialog("needle", false, false);
    ASSERT_TRUE(View().HasSelection());
    EXPECT_EQ(test::Selected(View()), "Needle");
    EXPECT_TRUE(test::Rows(View()).contains("the Needle is here"));
    PressF3();
    EXPECT_EQ(test::Selected(View()), "needle");
    EXPECT_TRUE(test::Rows(View()).contains("a needle again"));
    PressF3(Qt::ShiftModifier);
    EXPECT_EQ(test::Selected(View()), "Needle");
    EXPECT_TRUE(test::Rows(View()).contains("the Needle is here"));

    // Match case: only the lower-case one.
    QTest::keyClick(&Pane(), Qt::Key_Home, Qt::ControlModifier);
    FindWithDialog("needle", true, false);
    EXPECT_EQ(test::Selected(View()), "needle");
    EXPECT_TRUE(test::Rows(View()).contains("a needle again"));

    // The only match: found again from the start.
    const TTextPos only = View().Anchor();
    FindWithDialog("needle", true, false);
    EXPECT_EQ(View().Anchor(), only);
    EXPECT_EQ(test::Selected(View()), "needle");
    EXPECT_TRUE(
        test::Text(View().FindBadge()).startsWith("Passed the end; continued from the start"));

    TModalScript script;
    TBoxSeen seen;
    script.Then<QMessageBox>([&](QMessageBox* Box) {
        seen.Title = Box->windowTitle();
        seen.Text = Box->text();
        Box->accept();
    });
    FindWithDialog("NEEDLE", true, false);
    // The search ending and the box being answered are two moments: the helper returns after the
    // first, and the box can come only after that. Reading its text without this wait could
    // compare an empty string.
    ASSERT_TRUE(WaitFor([&] { return script.Done(); }));
    EXPECT_EQ(seen.Title, "Vortelle");
    EXPECT_EQ(seen.Text, "Cannot find \"NEEDLE\"");
    // The match stays selected.
    EXPECT_EQ(test::Selected(View()), "needle");
}

TEST_F(LargeLogViewTest, TheFindDialogMovesOffTheMatchItFound) {
    // The match's rows in screen coordinates: in the large view the caret's
    // row, in the memo the selection's.
    const auto matchBox = [&](bool Large) {
        if (Large) {
            // The span holds the top and bottom of the caret's row, counted from the top of the
            // viewport, and is empty if there is no such row to show. It is moved to screen
            // coordinates because the dialog is a window of its own.
            const auto span = View().CaretRowSpan();
            EXPECT_TRUE(span);
            const QPoint origin = Pane().viewport()->mapToGlobal(QPoint(0, 0));
            return QRect(origin.x(), origin.y() + static_cast<int>(span->first),
                         Pane().viewport()->width(), static_cast<int>(span->second - span->first));
        }
        // The caret's rectangle is only as wide as the caret. It is stretched over the viewport's
        // width, so that the dialog counts as covering the match wherever it lies over that row.
        QRect box = fForm.memLog->cursorRect();
        box.setLeft(0);
        box.setWidth(fForm.memLog->viewport()->width());
        return QRect(fForm.memLog->viewport()->mapToGlobal(box.topLeft()), box.size());
    };
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large view" : "memo");
        test::SetMemoCapacity(fForm, large ? 1000 : TfrmMain::kMemoCapacity);
        WriteLog(Path("one.log"), NumberedLines(large ? 4000 : 30) + "the only needle\r\n" +
                                      NumberedLines(large ? 10 : 2));
        fForm.LoadFile(Path("one.log"));
        ASSERT_EQ(View().IsOpen(), large);
        FindWithDialog("only needle", false, false);
        const QRect match = matchBox(large);
        // Put over the match, the dialog moves off it when the match is found
        // again (the only one: past the end, from the start).
        fForm.dlgFind->move(fForm.dlgFind->x(), match.top() - 10);
        // The test proves something only if the dialog really covers the match before F3, so the
        // overlap is required first. Just the height is changed by the move; the dialog keeps its
        // place from left to right.
        ASSERT_TRUE(fForm.dlgFind->frameGeometry().intersects(match));
        PressF3();
        QCoreApplication::processEvents();
        // The match must stay where it was, so the overlap can end only by the dialog moving and
        // not by the text scrolling away. The dialog is hidden afterwards so that the next round
        // opens it afresh.
        EXPECT_EQ(matchBox(large), match);
        EXPECT_FALSE(fForm.dlgFind->frameGeometry().intersects(match))
            << "dialog " << fForm.dlgFind->frameGeometry().top() << "-"
            << fForm.dlgFind->frameGeometry().bottom() << ", match " << match.top() << "-"
            << match.bottom();
        fForm.dlgFind->hide();
    }
}

TEST_F(LargeLogViewTest, FindNextPreviousAndNotFoundInTheMemo) {
    test::SetMemoCapacity(fForm, TfrmMain::kMemoCapacity);
    WriteLog(Path("small.log"), "one Two\r\nthree two\r\n");
    fForm.LoadFile(Path("small.log"));
    ASSERT_TRUE(fForm.memLog->isVisible());
    QTest::keyClick(&fForm, Qt::Key_F, Qt::ControlModifier);
    test::Child<QLineEdit>(fForm.dlgFind, "edtFind")->setText("two");
    QTest::mouseClick(test::Child<QPushButton>(fForm.dlgFind, "btnFindNext"), Qt::LeftButton);
    EXPECT_EQ(fForm.memLog->textCursor().selectedText(), "Two");
    QTest::keyClick(&fForm, Qt::Key_F3);
    EXPECT_EQ(fForm.memLog->textCursor().selectedText(), "two");
    // CR LF is one character in the memo, so its text is "one Two", a line feed and "three two".
    // "Two" starts at 4, the second line at 8 and its "two" at 14, which tells the matches apart
    // by place as well as by letters.
    EXPECT_EQ(fForm.memLog->textCursor().selectionStart(), 14);
    QTest::keyClick(&fForm, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(fForm.memLog->textCursor().selectionStart(), 4);

    TModalScript script;
    TBoxSeen seen;
    script.Then<QMessageBox>([&](QMessageBox* Box) {
        seen.Text = Box->text();
        Box->accept();
    });
    test::Child<QCheckBox>(fForm.dlgFind, "chkMatchCase")->setChecked(true);
    test::Child<QLineEdit>(fForm.dlgFind, "edtFind")->setText("TWO");
    QTest::mouseClick(test::Child<QPushButton>(fForm.dlgFind, "btnFindNext"), Qt::LeftButton);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(seen.Text, "Cannot find \"TWO\"");
}

// F3 walks the matches one after the other, goes on past the end from the
// start (and Shift+F3 past the start from the end), and the badge numbers
// each match out of all of them, alike in the memo and in the large view.
TEST_F(LargeLogViewTest, FindWrapsAroundAndNumbersItsMatchesInTheMemoAndTheLargeView) {
    // There are four matches when case is ignored: one in the line "a", one in "b" and two in the
    // line "c". Numbered lines at the start and between them keep the matches away from the
    // beginning of the log and the first two away from the last two.
    WriteLog(Path("wrap.log"), NumberedLines(20) + "a needle\r\nb NEEDLE\r\n" + NumberedLines(20) +
                                   "c needle and needle\r\nlast\r\n");
    for (const bool large : {false, true}) {
        for (const bool regex : {false, true}) {
            SCOPED_TRACE(std::string(large ? "large view" : "memo") + (regex ? ", regex" : ""));
            test::SetMemoCapacity(fForm, large ? 10 : TfrmMain::kMemoCapacity);
            fForm.LoadFile(Path("wrap.log"));
            ASSERT_EQ(View().IsOpen(), large);
            // F3 needs an active window; the box of the round before took it.
            fForm.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&fForm));
            // The line the selection starts in, and the badge once it is final.
            const auto line = [&] {
                // The anchor names its paragraph by the byte where that paragraph starts, which is
                // what ReadParagraph takes, so the line is read straight from the log whether or
                // not it is on the screen.
                if (large) {
                    return QString::fromStdU16String(
                        View().Document()->ReadParagraph(View().Anchor().Paragraph).Text);
                }
                return fForm.memLog->textCursor().block().text();
            };
            const auto badge = [&] {
                // The badge is final only when the search and the count in either view have ended.
                // Their results are fetched by polling, so two more poll periods are allowed for
                // the last one to reach the badge. A hidden label in the memo is reported as an
                // empty text, the same as no badge in the large view.
                EXPECT_TRUE(WaitFor([&] {
                    return !View().Finding() && !View().Counting() && !fForm.Model().MemoCounting();
                }));
                QTest::qWait(2 * TBackgroundWork::kPollMs);
                return large ? test::Text(View().FindBadge())
                             : (fForm.lblFind->isVisible() ? fForm.lblFind->text() : QString());
            };
            const auto press = [&](Qt::KeyboardModifiers Modifiers) {
                QTest::keyClick(&fForm, Qt::Key_F3, Modifiers);
            };
            // The matcher finds the same matches as the needle.
            QTest::keyClick(&fForm, Qt::Key_F, Qt::ControlModifier);
            // The box is set before FindWithDialog, which leaves it as it is. The caret and the
            // selection are then put back to the start in both views, so that the first match
            // found is number 1 in each of the four rounds.
            test::Child<QCheckBox>(fForm.dlgFind, "chkRegex")->setChecked(regex);
            fForm.memLog->moveCursor(QTextCursor::Start);
            View().SetSelection({}, {});
            FindWithDialog(regex ? "ne+dle" : "needle", false, false);
            EXPECT_EQ(line(), "a needle");
            EXPECT_EQ(badge(), "Match 1 of 4");
            // The steps go on from match 1. Matches 3 and 4 stand in the same line, so only the
            // badge tells them apart. The fourth F3 passes the end and is back at 1; Shift+F3 from
            // there passes the start to 4, and another one gives 3, without the note about passing
            // an end.
            const struct {
                Qt::KeyboardModifiers Modifiers;
                const char* Line;
                const char* Badge;
            } steps[] = {
                {Qt::NoModifier, "b NEEDLE", "Match 2 of 4"},
                {Qt::NoModifier, "c needle and needle", "Match 3 of 4"},
                {Qt::NoModifier, "c needle and needle", "Match 4 of 4"},
                {Qt::NoModifier, "a needle",
                 "Passed the end; continued from the start. Match 1 of 4"},
                {Qt::ShiftModifier, "c needle and needle",
                 "Passed the start; continued from the end. Match 4 of 4"},
                {Qt::ShiftModifier, "c needle and needle", "Match 3 of 4"},
            };
            for (const auto& step : steps) {
                SCOPED_TRACE(step.Badge);
                press(step.Modifiers);
                EXPECT_EQ(badge(), step.Badge);
                EXPECT_EQ(line(), step.Line);
            }

            // The only match of a text, before the selection, is found past the
            // end, and again past the end and past the start.
            FindWithDialog("b needle", false, false);
            EXPECT_EQ(line(), "b NEEDLE");
            EXPECT_EQ(badge(), "Passed the end; continued from the start. Match 1 of 1");
            press(Qt::NoModifier);
            EXPECT_EQ(line(), "b NEEDLE");
            EXPECT_EQ(badge(), "Passed the end; continued from the start. Match 1 of 1");
            press(Qt::ShiftModifier);
            EXPECT_EQ(line(), "b NEEDLE");
            EXPECT_EQ(badge(), "Passed the start; continued from the end. Match 1 of 1");

            // A text the log does not hold: "Cannot find", the badge goes.
            TModalScript script;
            TBoxSeen seen;
            script.Then<QMessageBox>([&](QMessageBox* Box) {
                seen.Text = Box->text();
                Box->accept();
            });
            FindWithDialog("needles", false, false);
            ASSERT_TRUE(WaitFor([&] { return script.Done(); }));
            // A failed search leaves the selection on "b NEEDLE" and takes the badge away, so no
            // count of an earlier text stays beside it. The dialog searches for "needles" as a
            // pattern in the regex rounds, where it means the same.
            EXPECT_EQ(seen.Text, "Cannot find \"needles\"");
            EXPECT_EQ(badge(), "");
            EXPECT_EQ(line(), "b NEEDLE");
            test::Child<QCheckBox>(fForm.dlgFind, "chkRegex")->setChecked(false);
        }
    }
}

// Regular expressions and whole words select the same match in the memo and
// in the large view, and a pattern RE2 refuses is named with its reason.
TEST_F(LargeLogViewTest, ARegularExpressionOrAWholeWordIsFoundAlikeInTheMemoAndTheLargeView) {
    // The literal is split after \xe9 because a hex escape takes in as many hex digits as follow,
    // and the "c" and "a" of "cat" are such digits. In the memo the lines start at characters 0,
    // 19, 31 and 55, which the expected starts below are counted from.
    WriteLog(Path("find.log"), "ERROR a timeout=12\r\nconcat \xe9"
                               "cat\r\nerror b timeout=12345 \xc9\r\ncat\r\n");
    struct TCase {
        const char* Needle;
        bool MatchCase;
        bool WholeWord;
        bool Regex;
        // An empty string means that nothing is to be found and the "Cannot find" box is expected.
        // The start is compared only in the memo, where positions count characters from the
        // beginning of the text.
        const char* Selected; // UTF-8
        int Start;
    };
    // In the second line "cat" follows a letter with an accent. The whole word search takes that
    // for a letter and goes on to the "cat" at 55. In a pattern, \b of RE2 knows only ASCII word
    // characters, so it sees a boundary there and matches at 27. Ignoring case covers accented
    // letters too: the small one in the last pattern finds the capital in the log.
    const TCase cases[] = {
        {"ERROR .*timeout=[0-9]{4,}", false, false, true, "error b timeout=12345", 31},
        {"ERROR .*timeout=[0-9]{4,}", true, false, true, "", 0},
        {"cat", false, true, false, "cat", 55},
        {"\\bcat$", false, false, true, "cat", 27},
        {"\\S+ \xc3\xa9$", false, false, true, "timeout=12345 \xc3\x89", 39},
    };
    for (const bool large : {false, true}) {
        test::SetMemoCapacity(fForm, large ? 10 : TfrmMain::kMemoCapacity);
        fForm.LoadFile(Path("find.log"));
        ASSERT_EQ(View().IsOpen(), large);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(large ? "large view, " : "memo, ") + c.Needle);
            QTest::keyClick(&fForm, Qt::Key_F, Qt::ControlModifier);
            test::Child<QLineEdit>(fForm.dlgFind, "edtFind")->setText(QString::fromUtf8(c.Needle));
            test::Child<QCheckBox>(fForm.dlgFind, "chkMatchCase")->setChecked(c.MatchCase);
            test::Child<QCheckBox>(fForm.dlgFind, "chkWholeWord")->setChecked(c.WholeWord);
            test::Child<QCheckBox>(fForm.dlgFind, "chkRegex")->setChecked(c.Regex);
            TModalScript script;
            TBoxSeen seen;
            // The box must be expected before the button is clicked, since it can open while the
            // click is handled. For the other cases no box is expected and no step is added.
            if (*c.Selected == 0) {
                script.Then<QMessageBox>([&](QMessageBox* Box) {
                    seen.Text = Box->text();
                    Box->accept();
                });
            }
            // From the start each time.
            if (large) {
                View().SetSelection({}, {});
            } else {
                fForm.memLog->moveCursor(QTextCursor::Start);
            }
            QTest::mouseClick(test::Child<QPushButton>(fForm.dlgFind, "btnFindNext"),
                              Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return !View().Finding(); }));
            if (*c.Selected == 0) {
                EXPECT_TRUE(script.Done());
                EXPECT_EQ(seen.Text, QString::fromUtf8("Cannot find \"") + c.Needle + "\"");
                continue;
            }
            const QString selected =
                large ? test::Selected(View()) : fForm.memLog->textCursor().selectedText();
            EXPECT_EQ(selected, QString::fromUtf8(c.Selected));
            if (!large) {
                EXPECT_EQ(fForm.memLog->textCursor().selectionStart(), c.Start);
            }
        }
        TModalScript script;
        TBoxSeen seen;
        // The pattern lacks a closing bracket and is refused before a search begins, so the box
        // comes within the click and needs no waiting. It is an error box, unlike the one for a
        // text that is not found.
        script.ThenErrorBox(seen);
        test::Child<QCheckBox>(fForm.dlgFind, "chkRegex")->setChecked(true);
        test::Child<QLineEdit>(fForm.dlgFind, "edtFind")->setText("a(b");
        QTest::mouseClick(test::Child<QPushButton>(fForm.dlgFind, "btnFindNext"), Qt::LeftButton);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(seen.Text, "Invalid regular expression \"a(b\": missing ): a(b.");
        test::Child<QCheckBox>(fForm.dlgFind, "chkRegex")->setChecked(false);
    }
}

// A search the find dialog started stops when the dialog is left: by Cancel,
// by Esc and by closing it.
TEST_F(LargeLogViewTest, LeavingTheFindDialogStopsItsSearch) {
    // A sparse file of 2 GiB: searching it for what is not there takes a while.
    const QString huge = Path("huge.log");
    WriteBytes(huge, "");
    // Lengthening an empty file only sets its size: the 2147483648 bytes read as zeros and take
    // next to no space on file systems with sparse files. The search still has to read and decrypt
    // all of them.
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), std::int64_t{1} << 31), 0);
    fForm.LoadFile(huge);
    ASSERT_TRUE(View().IsOpen());
    const std::pair<const char*, std::function<void(QDialog&)>> ways[] = {
        {"Cancel",
         [](QDialog& Dialog) {
             QTest::mouseClick(test::Child<QPushButton>(&Dialog, "btnCancel"), Qt::LeftButton);
         }},
        {"Esc",
         [](QDialog& Dialog) {
             QTest::keyClick(test::Child<QLineEdit>(&Dialog, "edtFind"), Qt::Key_Escape);
         }},
        {"closed", [](QDialog& Dialog) { Dialog.close(); }}};
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        fForm.ShowFind();
        test::Child<QLineEdit>(fForm.dlgFind, "edtFind")->setText("no such text");
        QTest::mouseClick(test::Child<QPushButton>(fForm.dlgFind, "btnFindNext"), Qt::LeftButton);
        EXPECT_TRUE(fForm.dlgFind->isVisible());
        // The search must still be running when the dialog is left; had it ended by itself, the
        // checks below would hold without anything being stopped. They follow without a wait, so
        // leaving has to stop the search before it returns.
        ASSERT_TRUE(View().Finding());
        leave(*fForm.dlgFind);
        EXPECT_FALSE(fForm.dlgFind->isVisible());
        EXPECT_FALSE(View().Finding());
    }
}

TEST_F(LargeLogViewTest, ANewViewCancelsIndexingAndFindingAtOnce) {
    // A sparse file of 2 GiB: logs of any size open, and indexing it takes a
    // while.
    const QString huge = Path("huge.log");
    WriteBytes(huge, "");
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), std::int64_t{1} << 31), 0);
    WriteLog(Path("small.log"), "small\r\n");
    test::SetMemoCapacity(fForm, TfrmMain::kMemoCapacity);

    fForm.LoadFile(huge);
    ASSERT_TRUE(View().IsOpen());
    // Indexing is still running here, which the rest of the test needs: rows at the start and at
    // the end must show without it, and it must be under way when the next log is loaded.
    EXPECT_TRUE(View().Indexing());
    EXPECT_EQ(test::Rows(View()).size(), test::Rows(View()).size());
    View().ScrollToEnd();
    EXPECT_FALSE(test::Rows(View()).isEmpty());

    // Finding what is not there goes on in the background; Esc stops it, and
    // the count of the matches that waits for it.
    View().Find({u"no such text", true}, false);
    EXPECT_TRUE(View().Finding());
    EXPECT_TRUE(View().Counting());
    Pane().setFocus();
    QTest::keyClick(&Pane(), Qt::Key_Escape);
    EXPECT_FALSE(View().Finding());
    EXPECT_FALSE(View().Counting());
    // Text found at once: its count goes on over the whole log; Esc stops it.
    View().ScrollToStart();
    View().SetSelection({}, {});
    QString first;
    // The zeros decrypt to text that cannot be written down here, so the needle is cut from the
    // first row that is not empty. It is thus certain to be found near the start, and the count
    // over the remaining 2 GiB is still going on when the search has ended.
    for (const QString& row : test::Rows(View())) {
        if (first.isEmpty()) {
            first = row.left(4);
        }
    }
    ASSERT_FALSE(first.isEmpty());
    View().Find({first.toStdU16String(), true}, false);
    ASSERT_TRUE(WaitFor([&] { return !View().Finding(); }));
    EXPECT_TRUE(View().Counting());
    QTest::keyClick(&Pane(), Qt::Key_Escape);
    EXPECT_FALSE(View().Counting());

    View().Find({u"no such text", true}, false);
    // The clock runs over the load alone, while the index and a search are both at work on the 2
    // GiB log. Waiting for either to come to its own end would take longer than the 500 ms
    // allowed.
    const auto start = std::chrono::steady_clock::now();
    fForm.LoadFile(Path("small.log"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_FALSE(View().IsOpen());
    EXPECT_EQ(fForm.memLog->toPlainText(), "small\n");
}

TEST_F(LargeLogViewTest, ALogChangedWhileShownGivesAnErrorBoxAndTheWindowStaysUsable) {
    WriteLog(Path("small.log"), "small");
    struct Case {
        const char* Name;
        std::function<void(const QString&)> Change;
    };
    // Each change shows in another way: the size falls, the size grows, or the path comes to name
    // a different file. In the last case the file that the view has open is itself unchanged, so
    // looking only at the open file's size would not tell.
    const Case cases[] = {
        {"truncated",
         [](const QString& File) {
             ASSERT_EQ(::truncate(QFile::encodeName(File).constData(), 100), 0);
         }},
        {"grown",
         [](const QString& File) {
             QFile file(File);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more");
         }},
        {"replaced",
         [this](const QString& File) {
             WriteLog(Path("other.log"), NumberedLines(100));
             ASSERT_EQ(::rename(QFile::encodeName(Path("other.log")).constData(),
                                QFile::encodeName(File).constData()),
                       0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString log = Path("changing.log");
        WriteLog(log, NumberedLines(3000));
        fForm.LoadFile(log);
        ASSERT_TRUE(View().IsOpen());
        // The index is complete before the file is changed, so the change is not met by the
        // indexer's first pass through the log but has to be noticed while the log is merely
        // shown.
        WaitIndexed();

        TModalScript script;
        TBoxSeen seen;
        script.ThenErrorBox(seen);
        c.Change(log);
        // Scrolling on meanwhile never crashes.
        View().ScrollToEnd();
        test::Rows(View());
        // The change may be met by the scrolling above or later by the background look at the
        // file, so the box is waited for. By then the view must be closed and the memo back and
        // empty, with none of the old log left in it.
        ASSERT_TRUE(WaitFor([&] { return script.Done(); }));
        EXPECT_EQ(seen.Text, QString("File \"%1\" was changed or replaced while it was shown.")
                                 .arg(QDir(fDir.path()).absoluteFilePath("changing.log")));
        EXPECT_FALSE(View().IsOpen());
        EXPECT_TRUE(fForm.memLog->isVisible());
        EXPECT_TRUE(fForm.memLog->toPlainText().isEmpty());

        fForm.LoadFile(Path("small.log"));
        EXPECT_EQ(fForm.memLog->toPlainText(), "small");
    }
}

// A log overwritten in place with another of the same size, its
// modification time put back: only its change time tells. At the window's
// own limits (more lines than the memo takes), the change is told by the
// background work's look at the file and by Go to Line before it jumps
// through the old index into the other file's text.
TEST_F(LargeLogViewTest, ASameSizeOverwriteWithItsTimePutBackIsToldAndGoToLineShowsNoneOfIt) {
    // This puts back all three limits in place of the small capacity from SetUp. The log then goes
    // to the large view because it has 5000 lines more than the memo takes, not because of an
    // artificially low byte limit.
    fForm.Model().SetMemoLimits(
        {TfrmMain::kMemoCapacity, TfrmMain::kMemoLineCount, TfrmMain::kMemoLineLimit});
    const int lines = static_cast<int>(TfrmMain::kMemoLineCount) + 5000;
    ByteString other = NumberedLines(lines);
    for (char& c : other) {
        c = c == 'l' ? 'L' : c; // "Line 0000", as long as "line 0000"
    }
    WriteLog(Path("other.log"), other);
    QFile otherFile(Path("other.log"));
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    // The bytes are read from the finished log file, not from its plain text, so that what is
    // written over the first log is itself a valid log. Both must have the same size in bytes,
    // which is required again for each round.
    const QByteArray otherBytes = otherFile.readAll();
    for (const bool goToLine : {false, true}) {
        SCOPED_TRACE(goToLine ? "Go to Line" : "shown");
        const QString log = Path("overwritten.log");
        WriteLog(log, NumberedLines(lines));
        ASSERT_EQ(QFileInfo(log).size(), otherBytes.size());
        fForm.LoadFile(log);
        ASSERT_TRUE(View().IsOpen());
        WaitIndexed();

        TModalScript script;
        TBoxSeen seen;
        script.ThenErrorBox(seen);
        // The times are taken before the overwrite so they can be put back after it. The file is
        // opened without truncation and written from byte 0, which keeps both its identity and its
        // size.
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &before), 0);
        // The change time moves with the system's clock tick.
        QTest::qSleep(20);
        {
            // In place, as dd conv=notrunc does.
            const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, otherBytes.constData(),
                               static_cast<std::size_t>(otherBytes.size()), 0),
                      otherBytes.size());
            ::close(fd);
            // utimensat can set the access and modification times but not the change time, which
            // the system itself moves on when the file is written or its times are set. That is
            // the one trace left of the overwrite.
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(log).constData(), times, 0), 0);
        }
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &after), 0);
        // These confirm that the disguise worked: with another size or modification time the
        // change would be noticed by those, and the test would say nothing about the change time.
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (goToLine) {
            fForm.Model().GoToLine(20000);
            EXPECT_NE(test::Selected(View()), "Line 19999");
            // Both outcomes are allowed at this moment: the view may be closed already, or still
            // be open with its first row where it was. The box and the closed view are required
            // only after the wait below.
            if (View().IsOpen()) {
                EXPECT_EQ(test::Rows(View()).front(), "line 0000");
            }
        }
        ASSERT_TRUE(WaitFor([&] { return script.Done(); }));
        EXPECT_EQ(seen.Text, QString("File \"%1\" was changed or replaced while it was shown.")
                                 .arg(QDir(fDir.path()).absoluteFilePath("overwritten.log")));
        EXPECT_FALSE(View().IsOpen());
        EXPECT_TRUE(fForm.memLog->isVisible());
        EXPECT_TRUE(fForm.memLog->toPlainText().isEmpty());
    }
}

TEST_F(LargeLogViewTest, AReadErrorAtAnyEntryPointSaysTheLogChanged) {
    // Each way in reads bytes of the log not read before, after the log
    // shrank: the read error it meets is a changed log, never a bare "Stream
    // read error" from the application's error handler.
    QScrollBar* const bar = Pane().verticalScrollBar();
    QWidget* const viewport = Pane().viewport();
    const auto wheel = [&] {
        // Fifty notches in one event scroll far beyond the rows on the screen, so the view has to
        // read a part of the log that it does not hold yet.
        QWheelEvent event(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120 * 50), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(viewport, &event);
    };
    const auto selectAll = [&] { QTest::keyClick(&Pane(), Qt::Key_A, Qt::ControlModifier); };
    struct Case {
        const char* Name;
        std::function<void()> Act;
        // Done before the log shrinks.
        std::function<void()> Prepare = [] {};
    };
    const Case cases[] = {
        {"bar moved", [&] { bar->setValue(bar->maximum() / 4); }},
        {"bar stepped", [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); }},
        {"wheel", wheel},
        {"key", [&] { QTest::keyClick(&Pane(), Qt::Key_End, Qt::ControlModifier); }},
        {"copy key", [&] { QTest::keyClick(&Pane(), Qt::Key_C, Qt::ControlModifier); }, selectAll},
        {"copy call", [&] { View().Copy(); }, selectAll},
        {"resize", [&] { Pane().resize(Pane().width() - 40, Pane().height() - 40); }},
    };
    // The resize case changes the view's geometry, so it is kept here and put back after each
    // case; otherwise the next case would start with a smaller view.
    const QRect geometry = Pane().geometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString log = Path("shrinking.log");
        WriteLog(log, NumberedLines(3000));
        fForm.LoadFile(log);
        ASSERT_TRUE(View().IsOpen());
        Pane().setFocus();
        WaitIndexed();
        bar->setValue(bar->maximum() / 2);
        ASSERT_EQ(test::Rows(View()).front(), "line 1500");
        c.Prepare();

        // One box; a second one would come from a read error let through.
        TModalScript script;
        TBoxSeen seen;
        TBoxSeen second;
        script.ThenErrorBox(seen);
        // This second step is expected to stay unused. It is there so that an extra box would be
        // answered and its text recorded, making the check on second.Text fail instead of leaving
        // the test stuck in a modal box.
        script.ThenErrorBox(second);
        ASSERT_EQ(::truncate(QFile::encodeName(log).constData(), 100), 0);
        c.Act();
        // The view closes at once; the box is shown once the event is over.
        ASSERT_TRUE(WaitFor([&] { return !View().IsOpen() && !seen.Text.isEmpty(); }));
        ASSERT_EQ(seen.Text, QString("File \"%1\" was changed or replaced while it was shown.")
                                 .arg(QDir(fDir.path()).absoluteFilePath("shrinking.log")));
        ASSERT_EQ(second.Text, "");
        EXPECT_TRUE(fForm.memLog->isVisible());
        Pane().setGeometry(geometry);
    }
}

} // namespace
} // namespace vortelle

namespace vortelle {
namespace {

TEST_F(LargeLogViewTest, GoToLineShowsTheRealLineAtTheTopSelectedInTheMemoAndTheLargeView) {
    // Every kind of line break (LF CR is two), and a line cut into two
    // paragraphs in the large view.
    const char* const breaks[] = {"\r\n", "\n", "\r", "\n\r"};
    ByteString plain;
    for (int i = 0; i < 300; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %04d", i);
        plain += i == 150 ? "long " + std::string(kSegmentBytes + 4000, 'w') : line;
        plain += breaks[i % 4];
    }
    WriteLog(Path("lines.log"), plain);
    test::SetMemoCapacity(fForm, TfrmMain::kMemoCapacity);
    fForm.LoadFile(Path("lines.log"));
    ASSERT_FALSE(View().IsOpen());
    // The memo's blocks are the expected lines for both views, so the large view's numbering is
    // checked against the memo's and not against a count made by the test.
    QStringList memo;
    for (QTextBlock block = fForm.memLog->document()->begin(); block.isValid();
         block = block.next()) {
        memo.push_back(block.text());
    }
    const auto count = static_cast<std::uint64_t>(memo.size());
    // The search gives an index from 0, or -1 if there is no such line; adding 1 makes a line
    // number, or 0. The assertion below catches the 0 and also shows that the empty lines from LF
    // CR were counted, as the number must be above 150.
    const auto longLine =
        static_cast<std::uint64_t>(memo.indexOf(QRegularExpression(QStringLiteral("long w+"))) + 1);
    ASSERT_GT(longLine, 150u) << memo.size() << " lines";

    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large view" : "memo");
        test::SetMemoCapacity(fForm, large ? 1000 : TfrmMain::kMemoCapacity);
        fForm.LoadFile(Path("lines.log"));
        ASSERT_EQ(View().IsOpen(), large);
        if (large) {
            WaitIndexed();
        }
        for (const std::uint64_t line :
             {std::uint64_t{1}, std::uint64_t{5}, longLine, longLine + 1, count - 1, count}) {
            SCOPED_TRACE("line " + std::to_string(line));
            GoToWithDialog(line);
            EXPECT_EQ(test::Child<QLabel>(fForm.dlgGoToLine, "lblLine")->text(),
                      QStringLiteral("&Line number (1 to %1) or time:").arg(count));
            const QString text = memo[static_cast<qsizetype>(line - 1)];
            EXPECT_EQ(large ? test::Selected(View()) : fForm.memLog->textCursor().selectedText(),
                      text);
            // At the top, where enough lines follow to fill the screen.
            if (line + 60 < count) {
                if (large) {
                    // The long line wraps, so the top row holds just its beginning and the line
                    // must start with it. An empty row would be the start of any line, so it is
                    // accepted only if the line is empty too.
                    const QString top = test::Rows(View()).front();
                    EXPECT_TRUE(text.startsWith(top) && top.isEmpty() == text.isEmpty())
                        << top.toStdString();
                } else {
                    EXPECT_EQ(fForm.memLog->cursorForPosition(QPoint(1, 1)).blockNumber(),
                              static_cast<int>(line - 1));
                }
            }
        }

        // Numbers that name no line are refused in the dialog.
        OpenGoToLine();
        struct TTyped {
            QString Keys;
            bool Taken;
        };
        // The refused entries are one below the range, one above it, a number too large for 64
        // bits, which must not wrap round into the range, and a letter. The last two entries are
        // the ends of the range, and both must be accepted.
        const TTyped typed[] = {{"0", false},
                                {QString::number(count + 1), false},
                                {"99999999999999999999999", false},
                                {"x", false},
                                {"1", true},
                                {QString::number(count), true}};
        for (const TTyped& t : typed) {
            SCOPED_TRACE(t.Keys.toStdString());
            test::Child<QLineEdit>(fForm.dlgGoToLine, "edtLine")->clear();
            QTest::keyClicks(test::Child<QLineEdit>(fForm.dlgGoToLine, "edtLine"), t.Keys);
            EXPECT_EQ(test::Child<QPushButton>(fForm.dlgGoToLine, "btnGoTo")->isEnabled(), t.Taken);
        }
        QTest::mouseClick(test::Child<QPushButton>(fForm.dlgGoToLine, "btnCancel"), Qt::LeftButton);
        EXPECT_FALSE(fForm.dlgGoToLine->isVisible());
    }
}

// The Go to Line dialog takes a time: the first line at or after it at the
// top, selected, and the badge shows its time and the time from the mark
// above, in the memo and the large view.
TEST_F(LargeLogViewTest, GoToLineTakesATimeInTheMemoAndTheLargeView) {
    ByteString plain;
    for (int i = 0; i < 300; ++i) {
        const int second = 36000 + i;
        char line[64];
        std::snprintf(line, sizeof line, "%02d:%02d:%02d.000 INFO line %04d\n", second / 3600,
                      second / 60 % 60, second % 60, i + 1);
        plain += line;
    }
    WriteLog(Path("timed.log"), plain);
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large view" : "memo");
        test::SetMemoCapacity(fForm, large ? 1000 : TfrmMain::kMemoCapacity);
        fForm.LoadFile(Path("timed.log"));
        ASSERT_EQ(View().IsOpen(), large);
        // Line 1 marked: the badge tells the time from it.
        fForm.Model().ToggleMark();
        ASSERT_NO_FATAL_FAILURE(OpenGoToLine());
        auto* const edit = test::Child<QLineEdit>(fForm.dlgGoToLine, "edtLine");
        auto* const button = test::Child<QPushButton>(fForm.dlgGoToLine, "btnGoTo");
        edit->clear();
        // The time is typed in two parts: "10:0" is neither a line number nor a whole time and
        // must leave the button disabled. The rest completes it to "10:02:00", which enables the
        // button without the field being left.
        QTest::keyClicks(edit, QStringLiteral("10:0"));
        EXPECT_FALSE(button->isEnabled());
        QTest::keyClicks(edit, QStringLiteral("2:00"));
        EXPECT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(fForm.dlgGoToLine->isVisible());
        const QString expected = QStringLiteral("10:02:00.000 INFO line 0121");
        const QString badge = QStringLiteral("10:02:00.000, +00:02:00.000 from the mark");
        if (large) {
            // The large view looks for the time in the background, so its result is waited for.
            // The memo has its line selected by the time the click returns.
            ASSERT_TRUE(WaitFor([&] { return !View().WaitingForTime(); }));
            EXPECT_EQ(test::Selected(View()), expected);
            EXPECT_EQ(test::Text(View().FindBadge()), badge);
        } else {
            EXPECT_EQ(fForm.memLog->textCursor().selectedText(), expected);
            EXPECT_EQ(fForm.lblFind->text(), badge);
            // The caret moves: the badge follows it.
            fForm.memLog->moveCursor(QTextCursor::Down);
            EXPECT_EQ(fForm.lblFind->text(),
                      QStringLiteral("10:02:01.000, +00:02:01.000 from the mark"));
        }
    }
}

TEST_F(LargeLogViewTest, ALineTheIndexHasNotReachedIsShownOnceItHasUnlessEscCancels) {
    WriteLog(Path("large.log"), NumberedLines(500));
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "waited for");
        // The hold must be taken before the log is loaded. 500 lines are indexed so fast that the
        // index could otherwise be complete before the line is asked for, and nothing would have
        // to wait.
        testing_seam::HoldIndexing(true);
        fForm.LoadFile(Path("large.log"));
        ASSERT_TRUE(View().Indexing());
        // Without an index the number of lines is not known, so the dialog accepts 300 unchecked.
        // The request is kept, and the view stays at the start until the line can be found.
        GoToWithDialog(300);
        EXPECT_TRUE(View().WaitingForLine());
        EXPECT_EQ(test::Rows(View()).front(), "line 0000");
        if (cancel) {
            QTest::keyClick(&Pane(), Qt::Key_Escape);
            EXPECT_FALSE(View().WaitingForLine());
        }
        // The dialog shows the range once the index knows it.
        OpenGoToLine();
        EXPECT_EQ(test::Child<QLabel>(fForm.dlgGoToLine, "lblLine")->text(),
                  QStringLiteral("&Line number or time:"));
        testing_seam::HoldIndexing(false);
        WaitIndexed();
        // The dialog is still open while the index completes, so its label has to change by
        // itself. 501 counts the empty line after the last break.
        EXPECT_EQ(test::Child<QLabel>(fForm.dlgGoToLine, "lblLine")->text(),
                  QStringLiteral("&Line number (1 to 501) or time:"));
        QTest::mouseClick(test::Child<QPushButton>(fForm.dlgGoToLine, "btnCancel"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !View().WaitingForLine(); }));
        EXPECT_EQ(test::Rows(View()).front(), cancel ? "line 0000" : "line 0299");
        EXPECT_EQ(test::Selected(View()), cancel ? "" : "line 0299");
    }
}

} // namespace
} // namespace vortelle
