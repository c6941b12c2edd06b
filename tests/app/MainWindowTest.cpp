// The real main window on the offscreen platform: its looks, the View command
// through the real file dialog, what the memo shows, and the error box of
// every failure, after which the memo is clear and the window usable.

#include "app/Application.h"
#include "app/PaneView.h"
#include "app/TextDialog.h"
#include "app/uMain.h"
#include "crypto/Encryption.h"
#include "logcore/LogIndexer.h"
#include "logcore/RepeatedBlocks.h"
#include "sysutil/Settings.h"
#include "tests/app/AppTestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace vortelle {
namespace {

using test::TBoxSeen;
using test::THeldOpen;
using test::TModalScript;
using test::WriteBytes;
using test::WriteLog;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fOldCurrent = QDir::currentPath();
        // Logs are shown in Windows-1252 here, whatever the machine's locale.
        const QString settings = fDir.filePath("vortelle.conf");
        WriteBytes(settings, test::SettingsText("1252"));
        testing_seam::SetSettingsSearchPaths({settings.toStdString()});
    }
    void TearDown() override {
        testing_seam::ClearSettingsSearchPaths();
        test::SetLogOpenedHook(nullptr);
        QDir::setCurrent(fOldCurrent);
    }
    QString Path(const QString& Name) const { return fDir.filePath(Name); }

    // Loads FileName the way the View command does once a file is chosen,
    // with any error going to the default error handler; returns the box seen.
    TBoxSeen LoadExpectingError(const QString& FileName) {
        TModalScript script;
        TBoxSeen seen;
        script.ThenErrorBox(seen);
        RunGuarded([&] { fForm.LoadFile(FileName); });
        EXPECT_TRUE(script.Done()) << "no error box for " << FileName.toStdString();
        return seen;
    }

    QTemporaryDir fDir;
    QString fOldCurrent;
    TfrmMain fForm;
};

TEST_F(MainWindowTest, WindowIsLaidOutAsDesigned) {
    // This test program carries the file version 9.8.7.6 in its version record.
    EXPECT_EQ(fForm.windowTitle(), "Vortelle (9.8.7.6)");
    EXPECT_EQ(fForm.objectName(), "frmMain");

    // Fixed client size; close button and system menu, nothing else.
    EXPECT_EQ(fForm.size(), QSize(794, 771));
    EXPECT_EQ(fForm.minimumSize(), QSize(794, 771));
    EXPECT_EQ(fForm.maximumSize(), QSize(794, 771));
    const Qt::WindowFlags flags = fForm.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(fForm.font().family(), "Tahoma");
    EXPECT_EQ(fForm.font().pixelSize(), 11);
    EXPECT_FALSE(fForm.windowIcon().isNull());

    ASSERT_EQ(fForm.findChild<QPushButton*>("btnView"), fForm.btnView);
    ASSERT_EQ(fForm.findChild<QPlainTextEdit*>("memLog"), fForm.memLog);
    EXPECT_EQ(fForm.btnView->geometry(), QRect(10, 10, 75, 25));
    EXPECT_EQ(fForm.btnView->text(), "View");
    EXPECT_EQ(fForm.btnView->font().pixelSize(), 11);
    EXPECT_EQ(fForm.memLog->geometry(), QRect(10, 45, 775, 717));
    EXPECT_EQ(fForm.memLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(fForm.memLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(fForm.memLog->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_FALSE(fForm.memLog->isReadOnly());
    EXPECT_TRUE(fForm.memLog->toPlainText().isEmpty());
    // Tab order: the button, then the memo.
    EXPECT_EQ(fForm.btnView->nextInFocusChain(), fForm.memLog);
}

// Centred on the screen, frame and all, to the pixel that an odd size
// allows. (A screen smaller than the window: the smoke test.)
// Every control of the find, go-to-line and filter dialogs has a place of its own:
// none is left at the dialog's corner under another.
TEST_F(MainWindowTest, DialogsLayOutEachControlClearOfTheOthers) {
    fForm.show();
    fForm.ShowFind();
    fForm.ShowGoToLine();
    fForm.ShowFilter();
    for (QDialog* dialog :
         {static_cast<QDialog*>(fForm.dlgFind), static_cast<QDialog*>(fForm.dlgGoToLine),
          static_cast<QDialog*>(fForm.dlgFilter)}) {
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        const QList<QWidget*> controls =
            dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < controls.size(); ++i) {
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                if (!controls[i]->isVisible() || !controls[j]->isVisible()) {
                    continue;
                }
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << dialog->windowTitle().toStdString() << ": "
                    << controls[i]->metaObject()->className() << " "
                    << controls[i]->objectName().toStdString() << " over "
                    << controls[j]->metaObject()->className() << " "
                    << controls[j]->objectName().toStdString();
            }
        }
        dialog->hide();
    }
}

// What the find, go-to-line and filter dialogs show: their controls' texts
// and names in the order Tab goes through them, each one's cell in the
// dialog's grid, the label's mnemonic going to the text box, and the default
// button, off while the text box is empty. They stay beside the window.
TEST_F(MainWindowTest, DialogsShowTheirControlsInTheirPlacesAndTabOrder) {
    struct TCase {
        const char* Name;
        QString Title;
        QString Label;
        const char* Default;
        // "name 'text'" of each control Tab reaches, from the text box on.
        QStringList Tabs;
        // "name row,column,rows,columns" of each grid cell, "top" when aligned
        // there.
        QStringList Cells;
        // What typing Typed leaves in the text box.
        QString Typed, Kept;
    };
    const QStringList matchTabs{"chkMatchCase 'Match &case'", "chkWholeWord '&Whole word'",
                                "chkRegex 'Regular e&xpression'"};
    const TCase cases[] = {
        {"dlgFind",
         "Find",
         "Fi&nd what:",
         "btnFindNext",
         QStringList{"edtFind ''"} + matchTabs +
             QStringList{"rbUp '&Up'", "rbDown '&Down'", "btnFindNext '&Find Next'",
                         "btnCancel 'Cancel'"},
         {" 0,0,1,1", "edtFind 0,1,1,2", "btnFindNext 0,3,1,1", "options 1,0,1,2",
          "Direction 1,2,1,1 top", "btnCancel 1,3,1,1 top"},
         "a(b [x]*",
         "a(b [x]*"},
        {"dlgFilter",
         "Filter",
         "Show &lines with:",
         "btnOK",
         QStringList{"edtFilter ''"} + matchTabs +
             QStringList{"chkInvert 'Lines that do &not match'",
                         "chkMarkedOnly '&Marked lines only'", "chkWholeEntries 'Whole &entries'",
                         "spnContext ''", "qt_spinbox_lineedit ''", "btnOK 'OK'",
                         "btnCancel 'Cancel'"},
         {" 0,0,1,1", "edtFilter 0,1,1,1", "btnOK 0,2,1,1", "options 1,0,1,2",
          "btnCancel 1,2,1,1 top"},
         "a(b [x]*",
         "a(b [x]*"},
        {"dlgGoToLine",
         "Go to Line",
         "&Line number (1 to 1) or time:",
         "btnGoTo",
         {"edtLine ''", "btnGoTo '&Go To'", "btnCancel 'Cancel'"},
         {"lblLine 0,0,1,2", "edtLine 1,0,1,2", "btnGoTo 2,0,1,1", "btnCancel 2,1,1,1"},
         // A line number or a time.
         "14:32",
         "14:32"}};
    fForm.show();
    fForm.ShowFind();
    fForm.ShowFilter();
    fForm.ShowGoToLine();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* const dialog = test::Child<QDialog>(&fForm, c.Name);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->isModal());
        EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        EXPECT_EQ(dialog->windowTitle(), c.Title);
        const auto* const label = dialog->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.Label);
        EXPECT_EQ(label->buddy(), dialog->findChild<QLineEdit*>());
        auto* const button = test::Child<QPushButton>(dialog, c.Default);
        EXPECT_TRUE(button->isDefault());
        EXPECT_FALSE(button->isEnabled());

        QStringList tabs;
        for (QWidget* w = dialog->findChild<QLineEdit*>(); w != nullptr && w != dialog;
             w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) != 0) {
                const auto* const text = qobject_cast<QAbstractButton*>(w);
                tabs << w->objectName() + " '" + (text != nullptr ? text->text() : "") + "'";
            }
        }
        EXPECT_EQ(tabs, c.Tabs);

        const auto* const grid = qobject_cast<QGridLayout*>(dialog->layout());
        ASSERT_NE(grid, nullptr);
        QStringList cells;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            const QLayoutItem* const item = grid->itemAt(i);
            const auto* const group = qobject_cast<const QGroupBox*>(item->widget());
            const QString name = item->widget() == nullptr ? QStringLiteral("options")
                                 : group != nullptr        ? group->title()
                                                           : item->widget()->objectName();
            cells << QStringLiteral("%1 %2,%3,%4,%5%6")
                         .arg(name)
                         .arg(row)
                         .arg(column)
                         .arg(rows)
                         .arg(columns)
                         .arg(item->alignment() == Qt::AlignTop ? " top" : "");
        }
        cells.sort();
        QStringList expected = c.Cells;
        expected.sort();
        EXPECT_EQ(cells, expected);

        // The text box takes what may be typed; the default button is on
        // while it holds a text the button takes.
        auto* const edit = dialog->findChild<QLineEdit*>();
        QTest::keyClicks(edit, c.Typed);
        EXPECT_EQ(edit->text(), c.Kept);
        EXPECT_TRUE(button->isEnabled());
        edit->clear();
        EXPECT_FALSE(button->isEnabled());
    }
    // The filter's text box is wide enough for a long text.
    EXPECT_EQ(test::Child<QLineEdit>(&fForm, "edtFilter")->minimumWidth(), 220);
    // Its lines of context: 0 to 99, 0 at first, under the label that
    // goes to them.
    auto* const context = test::Child<QSpinBox>(&fForm, "spnContext");
    EXPECT_EQ(test::Child<QLabel>(&fForm, "lblContext")->text(), "Con&text lines:");
    EXPECT_EQ(test::Child<QLabel>(&fForm, "lblContext")->buddy(), context);
    EXPECT_EQ(context->minimum(), 0);
    EXPECT_EQ(context->maximum(), 99);
    EXPECT_EQ(context->value(), 0);
}

TEST_F(MainWindowTest, WindowIsCentredOnTheScreen) {
    fForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fForm));
    const QRect available = fForm.screen()->availableGeometry();
    const QRect frame = fForm.frameGeometry();
    EXPECT_TRUE(available.contains(frame));
    const QPoint offset = frame.center() - available.center();
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
}

TEST_F(MainWindowTest, FocusMovesToTheShownLogAndTabStillReachesView) {
    WriteLog(Path("short.log"), "one\r\ntwo\r\n");
    WriteLog(Path("long.log"), ByteString(200, 'x'));
    fForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fForm));
    fForm.btnView->setFocus();

    fForm.LoadFile(Path("short.log"));
    EXPECT_EQ(QApplication::focusWidget(), fForm.memLog);
    // PgDn and Ctrl+End act on the log at once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(fForm.memLog->textCursor().position(), fForm.memLog->toPlainText().size());

    fForm.btnView->setFocus();
    test::SetMemoCapacity(fForm, 100);
    fForm.LoadFile(Path("long.log"));
    ASSERT_TRUE(fForm.Model().Large().IsOpen());
    EXPECT_EQ(QApplication::focusWidget(), fForm.lvwLog);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fForm.btnView);
}

// The memo takes a log only within each of its limits; one unit, line or
// byte more and the log opens in the large view.
TEST_F(MainWindowTest, ALogBeyondAnyMemoLimitOpensInTheLargeView) {
    const auto limits =
        TMemoLimits{TfrmMain::kMemoCapacity, TfrmMain::kMemoLineCount, TfrmMain::kMemoLineLimit};
    ASSERT_EQ(fForm.Model().MemoLimits().Text, limits.Text);
    ASSERT_EQ(fForm.Model().MemoLimits().Lines, limits.Lines);
    ASSERT_EQ(fForm.Model().MemoLimits().Line, limits.Line);
    // Lines of 1023 letters and an LF: one unit a byte, well within the
    // other limits.
    ByteString kiloLines;
    while (kiloLines.size() < limits.Text + 1) {
        kiloLines += ByteString(1023, 'k') + "\n";
    }
    ByteString crlfLines;
    for (std::size_t units = 0; units <= limits.Text;) {
        const std::size_t letters = std::min<std::size_t>(1022, limits.Text - units);
        crlfLines += ByteString(letters, 'k') + "\r\n";
        units += letters + 1;
    }
    crlfLines.resize(crlfLines.size() - 2);
    struct Case {
        const char* Name;
        ByteString Plain;
        bool Memo;
    };
    const Case cases[] = {
        {"whole text at the limit", kiloLines.substr(0, limits.Text), true},
        {"whole text one unit over", kiloLines.substr(0, limits.Text + 1), false},
        // CR LF is one unit: the text is measured as shown.
        {"whole text at the limit with CR LF", crlfLines, true},
        {"lines at the limit", ByteString(limits.Lines - 1, '\n'), true},
        {"one line over", ByteString(limits.Lines, '\n'), false},
        {"longest line at the limit", "a\r\n" + ByteString(limits.Line, 'x'), true},
        {"longest line one unit over", ByteString(limits.Line + 1, 'x') + "\r\nb", false},
        {"a NUL line one unit over", ByteString(limits.Line + 1, '\0'), false},
    };
    fForm.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteLog(Path("limit.log"), c.Plain);
        fForm.LoadFile(Path("limit.log"));
        EXPECT_EQ(fForm.memLog->isVisible(), c.Memo);
        EXPECT_EQ(fForm.Model().Large().IsOpen(), !c.Memo);
        if (c.Memo) {
            EXPECT_FALSE(fForm.memLog->toPlainText().isEmpty());
        }
    }
}

// Runs of repeated cipher blocks (a tail of zeros a crash left) get a notice
// over the text: in the memo at once, in the large view once the index
// reaches them; with the not-text notice, each on a line of its own.
TEST_F(MainWindowTest, RunsOfRepeatedCipherBlocksGetANotice) {
    ByteString text;
    for (int i = 0; text.size() < 64 * 1024; ++i) {
        text += "2026-12-15 10:00:00 request " + std::to_string(i) + " done\r\n";
    }
    ByteString cut = EncryptData(text, test::kTestPassphrase, "", "SHA1");
    // The garbage the zeros decrypt to is one line, within the memo's limit.
    const std::size_t half = 56 * 1024;
    std::fill(cut.begin() + static_cast<std::ptrdiff_t>(half), cut.end(), '\0');
    WriteBytes(Path("cut.log"), cut);
    // Not encrypted at all, and its tail zeros.
    WriteBytes(Path("plain.log"), text + ByteString(4096, '\0'));
    const QString runs = QStringLiteral(
        "%1 of zero bytes from offset 57344 to the end: not encrypted data (the file may have "
        "been cut short by a crash)");
    const QString cutNotice =
        runs.arg(QString::fromStdString(ReadableSize((cut.size() - half) / 16 * 16)));
    // The zeros' first whole block, and the end of the last.
    const std::size_t from = (text.size() + 15) / 16 * 16;
    const std::size_t to = (text.size() + 4096) / 16 * 16;
    const QString plainNotice =
        test::Text(NotTextNotice()) + "\n" +
        QStringLiteral("%1 of zero bytes from offset %2 to the end: not encrypted data (the file "
                       "may have been cut short by a crash)")
            .arg(QString::fromStdString(ReadableSize(to - from)))
            .arg(from);
    fForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fForm));

    // The memo: the text before the zeros reads as it was.
    fForm.LoadFile(Path("cut.log"));
    ASSERT_FALSE(fForm.Model().Large().IsOpen());
    EXPECT_TRUE(fForm.lblNotice->isVisible());
    EXPECT_EQ(fForm.lblNotice->text(), cutNotice);
    EXPECT_TRUE(fForm.memLog->toPlainText().startsWith(
        QString::fromLatin1(text.substr(0, 1000)).replace("\r\n", "\n")));

    test::SetMemoCapacity(fForm, 100);
    testing_seam::HoldIndexing(true);
    fForm.LoadFile(Path("cut.log"));
    ASSERT_TRUE(fForm.Model().Large().IsOpen());
    EXPECT_FALSE(fForm.lblNotice->isVisible()) << "not before the index gets there";
    testing_seam::HoldIndexing(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fForm.lblNotice->isVisible(); }, 20000));
    EXPECT_EQ(fForm.lblNotice->text(), cutNotice);

    for (const std::size_t capacity : {TfrmMain::kMemoCapacity, std::size_t{100}}) {
        SCOPED_TRACE(capacity);
        test::SetMemoCapacity(fForm, capacity);
        fForm.LoadFile(Path("plain.log"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return fForm.lblNotice->text() == plainNotice; }, 20000))
            << fForm.lblNotice->text().toStdString();
        EXPECT_TRUE(fForm.lblNotice->isVisible());
    }
    // A good log after it: no notice.
    WriteLog(Path("good.log"), text);
    fForm.LoadFile(Path("good.log"));
    QTest::qWait(200);
    EXPECT_FALSE(fForm.lblNotice->isVisible());
}

// A log that decrypts to bytes that are not text gets the notice in the text
// area's corner, in the memo and in the large view, until the next View.
TEST_F(MainWindowTest, BytesThatAreNotTextGetTheNoticeUntilTheNextView) {
    ByteString text;
    for (int i = 0; text.size() < 5000; ++i) {
        text += "2026-12-15 10:00:00 request " + std::to_string(i) + " done\r\n";
    }
    WriteLog(Path("good.log"), text);
    // Encrypted with another pass phrase; a plain file run through decryption.
    WriteBytes(Path("other.log"), EncryptData(text, "another pass phrase", "", "SHA1"));
    WriteBytes(Path("plain.log"), text);
    fForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fForm));
    const QRect area(fForm.memLog->geometry());

    struct Case {
        const char* Name;
        const char* File;
        std::size_t Capacity;
        bool Notice;
    };
    const Case cases[] = {
        {"good log in the memo", "good.log", TfrmMain::kMemoCapacity, false},
        {"other pass phrase in the memo", "other.log", TfrmMain::kMemoCapacity, true},
        {"plain file in the memo", "plain.log", TfrmMain::kMemoCapacity, true},
        {"good log in the large view", "good.log", 100, false},
        {"other pass phrase in the large view", "other.log", 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::SetMemoCapacity(fForm, c.Capacity);
        fForm.LoadFile(Path(c.File));
        EXPECT_EQ(fForm.Model().Large().IsOpen(), c.Capacity == 100);
        EXPECT_EQ(fForm.lblNotice->isVisible(), c.Notice);
        if (c.Notice) {
            EXPECT_EQ(fForm.lblNotice->text(),
                      "This does not look like text. The log may be encrypted with another pass "
                      "phrase, or not be an encrypted log.");
            // In the text area's lower right corner, clear of the scroll bar.
            const QRect notice = fForm.lblNotice->geometry();
            EXPECT_TRUE(area.contains(notice)) << notice.x() << ',' << notice.y();
            EXPECT_GT(notice.top(), area.center().y());
            EXPECT_LT(notice.right(), area.right() - 10);
        }
    }
    // The next View takes it away, also when it is cancelled.
    TModalScript script;
    script.Then<QFileDialog>([](QFileDialog* Dialog) { Dialog->reject(); });
    QTest::mouseClick(fForm.btnView, Qt::LeftButton);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(fForm.lblNotice->isVisible());
}

// Logs of three deployments and one of none, with settings that name the
// other deployments' pass phrases: the not-text notice names the first one
// that reads the log, F5 shows the log with it and the notice says so, in
// the memo and in the large view alike. No pass phrase shows anywhere.
TEST_F(MainWindowTest, NoticeNamesThePassPhraseALogReadsWithAndF5ShowsIt) {
    const ByteString north = "north secret 42", south = "south secret 43";
    WriteBytes(Path("vortelle.conf"),
               "[Decryption]\nPassphrase.North=" + north +
                   "\nDefaultPassphrase=" + test::kTestPassphrase + "\nPassphrase.South=" + south +
                   "\nPassphrase.SouthAgain=" + south + "\n[Display]\nCodePage=1252\n");
    ByteString text;
    for (int i = 0; text.size() < 5000; ++i) {
        text += "2026-12-15 10:00:00 request " + std::to_string(i) + " done\r\n";
    }
    WriteLog(Path("home.log"), text);
    WriteBytes(Path("north.log"), EncryptData(text, north, "", "SHA1"));
    WriteBytes(Path("south.log"), EncryptData(text, south, "", "SHA1"));
    WriteBytes(Path("stray.log"), EncryptData(text, "stray secret 44", "", "SHA1"));
    fForm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fForm));
    const auto shownStart = [&] {
        if (fForm.Model().Large().IsOpen()) {
            const TPlainBytes plain = fForm.Model().Large().Document()->ReadPlain(0, 10);
            return QString::fromLatin1(reinterpret_cast<const char*>(plain.Data()),
                                       static_cast<qsizetype>(plain.Size()));
        }
        return fForm.memLog->toPlainText().left(10);
    };

    struct Case {
        const char* File;
        const char* Named; // nullptr: the notice names none
    };
    const Case cases[] = {{"home.log", nullptr},
                          {"north.log", "North"},
                          {"south.log", "South"},
                          {"stray.log", nullptr}};
    for (const std::size_t capacity : {TfrmMain::kMemoCapacity, std::size_t{100}}) {
        test::SetMemoCapacity(fForm, capacity);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.File) + (capacity == 100 ? " in the large view" : ""));
            fForm.LoadFile(Path(c.File));
            EXPECT_EQ(fForm.Model().Large().IsOpen(), capacity == 100);
            const bool home = c.Named == nullptr && std::string(c.File) == "home.log";
            EXPECT_EQ(fForm.lblNotice->isVisible(), !home);
            EXPECT_EQ(shownStart() == "2026-12-15", home);
            if (!home) {
                EXPECT_EQ(fForm.lblNotice->text(),
                          c.Named ? QString("This log reads with the pass phrase \"%1\". Press F5 "
                                            "to show it so.")
                                        .arg(c.Named)
                                  : test::Text(NotTextNotice()));
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            if (c.Named != nullptr) {
                EXPECT_EQ(fForm.Model().Large().IsOpen(), capacity == 100);
                EXPECT_EQ(shownStart(), "2026-12-15");
                EXPECT_TRUE(fForm.lblNotice->isVisible());
                EXPECT_EQ(fForm.lblNotice->text(),
                          QString("Decrypted with the pass phrase \"%1\"").arg(c.Named));
            } else {
                // F5 has nothing to show: the log and its notice stay.
                EXPECT_EQ(shownStart() == "2026-12-15", home);
                EXPECT_EQ(fForm.lblNotice->isVisible(), !home);
            }
            for (const ByteString& secret : {north, south, ByteString(test::kTestPassphrase)}) {
                EXPECT_FALSE(fForm.lblNotice->text().contains(QString::fromStdString(secret)));
            }
        }
    }
    // A pass phrase the settings no longer set is an error that names it.
    fForm.LoadFile(Path("north.log"));
    WriteBytes(Path("vortelle.conf"), test::SettingsText("1252"));
    TModalScript script;
    TBoxSeen seen;
    script.ThenErrorBox(seen);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(seen.Text, QString("Settings file \"%1\" does not set [Decryption] Passphrase.North.")
                             .arg(Path("vortelle.conf")));
    EXPECT_TRUE(fForm.memLog->toPlainText().isEmpty());
    EXPECT_FALSE(fForm.lblNotice->isVisible());
}

TEST_F(MainWindowTest, ViewAsksForALogInTheCurrentFolderAndShowsIt) {
    const QString log = Path("today.log");
    WriteLog(log, "First line\r\nSecond line\r\n");
    ASSERT_TRUE(QDir::setCurrent(fDir.path()));
    fForm.memLog->setPlainText("text of an earlier log");

    TModalScript script;
    script.Then<QFileDialog>([&](QFileDialog* Dialog) {
        EXPECT_EQ(Dialog->windowTitle(), "What file do you want to view?");
        EXPECT_EQ(Dialog->nameFilters(), QStringList{"Log Files (*.log)"});
        // The filter list names the entry by its description alone.
        EXPECT_EQ(Dialog->selectedNameFilter(), "Log Files");
        EXPECT_TRUE(Dialog->testOption(QFileDialog::HideNameFilterDetails));
        if (const auto* const types = Dialog->findChild<QComboBox*>("fileTypeCombo")) {
            EXPECT_EQ(types->currentText(), "Log Files");
        }
        EXPECT_EQ(Dialog->directory().absolutePath(), QDir(fDir.path()).absolutePath());
        EXPECT_EQ(Dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(Dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_TRUE(Dialog->isModal());
        // The memo is cleared before the dialog shows.
        EXPECT_TRUE(fForm.memLog->toPlainText().isEmpty());
        test::ChooseInFileDialog(*Dialog, log);
    });
    QTest::mouseClick(fForm.btnView, Qt::LeftButton);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(fForm.memLog->toPlainText(), "First line\nSecond line\n");
}

// A log chosen once the dialog is active, its file name box holding the focus
// (the box a user types into): the dialog closes and the log shows.
TEST_F(MainWindowTest, ViewShowsALogChosenWhileTheFileNameBoxHasTheFocus) {
    const QString log = Path("focused.log");
    WriteLog(log, "chosen while typing");
    TModalScript script;
    script.Then<QFileDialog>([&](QFileDialog* Dialog) {
        const auto* const box = Dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(test::WaitFor([&] { return box->hasFocus(); }, 10000));
        test::ChooseInFileDialog(*Dialog, log);
    });
    QTest::mouseClick(fForm.btnView, Qt::LeftButton);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(fForm.memLog->toPlainText(), "chosen while typing");
}

TEST_F(MainWindowTest, CancellingTheDialogLeavesTheMemoEmpty) {
    fForm.memLog->setPlainText("text of an earlier log");
    TModalScript script;
    script.Then<QFileDialog>([](QFileDialog* Dialog) { Dialog->reject(); });
    QTest::mouseClick(fForm.btnView, Qt::LeftButton);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(fForm.memLog->toPlainText().isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, MemoShowsEachLineBreakAsOneNulsAsSymbolsAndTheCodePagesLetters) {
    struct Case {
        const char* Name;
        ByteString Plain;
        QString Shown;
        int Lines;
    };
    const Case cases[] = {
        {"empty", "", "", 1},
        {"shorter than a block", "Short", "Short", 1},
        {"CR LF", "a\r\nb\r\nc", "a\nb\nc", 3},
        {"LF alone", "a\nb\nc\n", "a\nb\nc\n", 4},
        {"CR alone", "a\rb", "a\nb", 2},
        {"LF CR is two breaks", "a\n\rb", "a\n\nb", 3},
        // Everything after a NUL is shown; each NUL as a visible symbol.
        {"NUL", ByteString("before\0after\0", 13), QString::fromUtf8("before\u2400after\u2400"), 1},
        // Windows-1252: 0xE9 e acute, 0x80 euro sign.
        {"code page", "caf\xe9 \x80", QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString log = Path("case.log");
        WriteLog(log, c.Plain);
        fForm.memLog->setPlainText("earlier");
        fForm.memLog->clear();
        fForm.LoadFile(log);
        EXPECT_EQ(fForm.memLog->toPlainText(), c.Shown);
        EXPECT_EQ(fForm.memLog->blockCount(), c.Lines);
    }
}

TEST_F(MainWindowTest, APlainTextFileIsShownAsMeaninglessCharactersWithoutError) {
    const ByteString plain(1000, 'x');
    WriteBytes(Path("plain.log"), plain);
    fForm.LoadFile(Path("plain.log"));
    const QString shown = fForm.memLog->toPlainText();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_NE(shown, QString(1000, u'x'));
}

TEST_F(MainWindowTest, TextIsSetOnlyWhenItDiffers) {
    WriteLog(Path("same.log"), "same text\r\n");
    WriteLog(Path("empty.log"), "");
    QSignalSpy changes(fForm.memLog, &QPlainTextEdit::textChanged);
    fForm.LoadFile(Path("empty.log"));
    EXPECT_EQ(changes.count(), 0);
    fForm.LoadFile(Path("same.log"));
    EXPECT_EQ(changes.count(), 1);
    fForm.LoadFile(Path("same.log"));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(MainWindowTest, EveryFailureShowsItsErrorBoxAndLeavesTheMemoClearedAndTheWindowUsable) {
    const QString dir = QDir(fDir.path()).absolutePath();
    WriteLog(Path("good.log"), "good");
    WriteLog(Path("shrinks.log"), ByteString(5000, 'a'));
    WriteLog(Path("fits.log"), "ab\r\ncd\r\nefgh");
    ASSERT_EQ(::mkfifo(Path("pipe.log").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir).mkdir("folder.log"));

    const auto cannotOpen = [](const QString& Path, const QString& Description) {
        return QString("Cannot open file \"%1\". %2.").arg(Path, Description);
    };
    struct Case {
        Case(const char* AName, QString AFile, QString AText,
             std::function<void(const TFile&)> AHook = nullptr,
             std::size_t ACapacity = TfrmMain::kMemoCapacity)
            : Name(AName), File(std::move(AFile)), Text(std::move(AText)), Hook(std::move(AHook)),
              Capacity(ACapacity) {}
        const char* Name;
        QString File;
        QString Text;
        // Runs as soon as the file is open.
        std::function<void(const TFile&)> Hook;
        std::size_t Capacity;
    };
    const Case cases[] = {
        {"missing", Path("missing.log"),
         cannotOpen(dir + "/missing.log", "No such file or directory")},
        {"folder", Path("folder.log"), cannotOpen(dir + "/folder.log", "Is a directory")},
        {"FIFO", Path("pipe.log"),
         cannotOpen(dir + "/pipe.log", "The file is a pipe, not a regular file")},
        {"device", "/dev/null",
         cannotOpen("/dev/null", "The file is a device, not a regular file")},
        {"short read", Path("shrinks.log"), "Stream read error.",
         [](const TFile& File) { ASSERT_EQ(::truncate(File.Path().c_str(), 100), 0); }},
        {"out of memory", Path("good.log"), "Out of memory.",
         [](const TFile&) { throw std::bad_alloc(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fForm.memLog->setPlainText("text of an earlier log");
        test::SetMemoCapacity(fForm, c.Capacity);
        test::SetLogOpenedHook(c.Hook);
        const TBoxSeen seen = LoadExpectingError(c.File);
        test::SetLogOpenedHook(nullptr);
        EXPECT_EQ(seen.Title, "Vortelle");
        EXPECT_EQ(seen.Text, c.Text);
        EXPECT_EQ(seen.Icon, QMessageBox::Critical);
        EXPECT_TRUE(fForm.memLog->toPlainText().isEmpty());
        EXPECT_TRUE(fForm.isEnabled());

        // The window goes on working.
        fForm.LoadFile(Path("good.log"));
        EXPECT_EQ(fForm.memLog->toPlainText(), "good");
    }

    // The capacity counts the text as shown: CR LF is one character.
    test::SetMemoCapacity(fForm, 10);
    fForm.LoadFile(Path("fits.log"));
    EXPECT_EQ(fForm.memLog->toPlainText(), "ab\ncd\nefgh");
}

// The pass phrase is the settings file's, read after the log has opened and
// only once a View, so the errors come in their old order: the code page
// setting's, the log's open errors, then the pass phrase's.
TEST_F(MainWindowTest, ThePassPhraseComesFromTheSettingsOnceAViewAfterTheOpenErrors) {
    const QString settings = Path("vortelle.conf");
    const QString missing = QDir(fDir.path()).absoluteFilePath("missing.log");
    ByteString text;
    for (int i = 0; text.size() < 5000; ++i) {
        text += "2026-12-15 10:00:00 request " + std::to_string(i) + " done\r\n";
    }
    WriteLog(Path("good.log"), text);
    const ByteString passphrase = ByteString("DefaultPassphrase=") + test::kTestPassphrase + "\n";
    struct Case {
        const char* Name;
        ByteString Settings;
        QString File;
        QString Error; // none: the log is shown
        bool Notice = false;
    };
    const Case cases[] = {
        {"a bad code page before a missing log",
         "[Decryption]\n" + passphrase + "[Display]\nCodePage=x\n", missing,
         QString("Settings file \"%1\": [Display] CodePage must be a positive whole number, "
                 "not \"x\"")
             .arg(settings)},
        {"a missing log before a missing pass phrase", "[Display]\nCodePage=1252\n", missing,
         QString("Cannot open file \"%1\". No such file or directory.").arg(missing)},
        {"no pass phrase", "[Display]\nCodePage=1252\n", Path("good.log"),
         QString("Settings file \"%1\" does not set [Decryption] DefaultPassphrase.")
             .arg(settings)},
        {"an empty pass phrase", "[Decryption]\nDefaultPassphrase=\n", Path("good.log"),
         QString("Settings file \"%1\" sets an empty [Decryption] DefaultPassphrase.")
             .arg(settings)},
        {"the log's pass phrase", "[Decryption]\n" + passphrase, Path("good.log"), QString()},
        {"another pass phrase", "[Decryption]\nDefaultPassphrase=another\n", Path("good.log"),
         QString(), true},
    };
    fForm.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(settings, c.Settings);
        if (!c.Error.isEmpty()) {
            const TBoxSeen seen = LoadExpectingError(c.File);
            EXPECT_EQ(seen.Text, c.Error);
            EXPECT_TRUE(fForm.memLog->toPlainText().isEmpty());
            continue;
        }
        fForm.LoadFile(c.File);
        EXPECT_EQ(fForm.lblNotice->isVisible(), c.Notice);
        EXPECT_EQ(fForm.memLog->toPlainText().startsWith("2026-12-15"), !c.Notice);
    }

    // One View reads the settings three times, for the code page, the pass
    // phrase and the highlight rules, whether the memo or the large view
    // shows the log.
    WriteBytes(settings, test::SettingsText("1252"));
    int reads = 0;
    testing_seam::SetFileOpenedHook(
        [&](const TFile& File) { reads += File.Path().filename() == "vortelle.conf" ? 1 : 0; });
    for (const std::size_t capacity : {TfrmMain::kMemoCapacity, std::size_t{100}}) {
        reads = 0;
        test::SetMemoCapacity(fForm, capacity);
        fForm.LoadFile(Path("good.log"));
        EXPECT_EQ(fForm.Model().Large().IsOpen(), capacity == 100);
        fForm.Model().Large().ScrollToEnd();
        fForm.Model().Large().Find({u"request 99 "}, false);
        EXPECT_EQ(reads, 3);
    }
    testing_seam::SetFileOpenedHook(nullptr);
}

TEST_F(MainWindowTest, ALogStillBeingWrittenByAnotherProcessIsRefused) {
    const QString log = Path("busy.log");
    WriteLog(log, "still being written");
    const THeldOpen writer(log, ">>");
    ASSERT_TRUE(writer.Ready());

    TModalScript script;
    TBoxSeen seen;
    script.Then<QFileDialog>([&](QFileDialog* Dialog) { test::ChooseInFileDialog(*Dialog, log); });
    script.ThenErrorBox(seen);
    QTest::mouseClick(fForm.btnView, Qt::LeftButton);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(seen.Text,
              QString("Cannot open file \"%1\". The file is being used by another process.")
                  .arg(QDir(fDir.path()).absoluteFilePath("busy.log")));
    EXPECT_TRUE(fForm.memLog->toPlainText().isEmpty());
}

} // namespace
} // namespace vortelle
