// The line filter in the real window on the offscreen platform: Ctrl+L, the
// Filter dialog, the numbered lines in place of the memo or the large view,
// and back to the whole log with Enter or Esc. Small fixtures stand for large
// logs by lowering the memo's capacity.

#include "app/Application.h"
#include "app/LogMemo.h"
#include "app/PaneView.h"
#include "app/TextDialog.h"
#include "app/uMain.h"
#include "logcore/RegexMatcher.h"
#include "sysutil/Settings.h"
#include "tests/app/AppTestSupport.h"
#include "view/LaidParagraph.h"
#include "view/LevelColours.h"
#include "view/OverviewRuler.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace vortelle {
namespace {

using test::TBoxSeen;
using test::TModalScript;
using test::WaitFor;
using test::WriteBytes;
using test::WriteLog;

// 400 lines with every kind of line break; every 7th an ERROR, every 11th
// an error of another case, one a whole word "errors".
ByteString Fixture() {
    const char* const breaks[] = {"\r\n", "\n", "\r", "\r\n"};
    ByteString plain;
    for (int i = 0; i < 400; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%s line %04d%s", i % 7 == 0 ? "ERROR" : "INFO", i,
                      i % 11 == 0 ? " error"
                      : i == 200  ? " errors"
                                  : "");
        plain += line;
        plain += breaks[i % 4];
    }
    return plain;
}

class FilterViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        const QString settings = fDir.filePath("vortelle.conf");
        WriteBytes(settings, test::SettingsText("1252"));
        testing_seam::SetSettingsSearchPaths({settings.toStdString()});
        WriteLog(Path("lines.log"), Fixture());
        fForm.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fForm));
    }
    void TearDown() override { testing_seam::ClearSettingsSearchPaths(); }
    QString Path(const QString& Name) const { return fDir.filePath(Name); }
    TFilterViewModel& Filter() { return fForm.Model().FilterView(); }
    TPaneView& FilterPane() { return *fForm.fvwFilter; }

    // Opens lines.log in the memo or, with its capacity lowered, in the
    // large view; returns the log's lines as the memo shows them.
    QStringList Load(bool Large) {
        test::SetMemoCapacity(fForm, TfrmMain::kMemoCapacity);
        fForm.LoadFile(Path("lines.log"));
        QStringList lines;
        for (QTextBlock block = fForm.memLog->document()->begin(); block.isValid();
             block = block.next()) {
            lines.push_back(block.text());
        }
        if (Large) {
            test::SetMemoCapacity(fForm, 1000);
            fForm.LoadFile(Path("lines.log"));
        }
        EXPECT_EQ(fForm.Model().Large().IsOpen(), Large);
        return lines;
    }
    // Ctrl+L, the dialog filled in, OK; waits for the filter to end.
    void FilterWithDialog(const QString& Text, bool MatchCase = false, bool WholeWord = false,
                          bool Regex = false, bool Invert = false) {
        fForm.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fForm));
        QTest::keyClick(&fForm, Qt::Key_L, Qt::ControlModifier);
        ASSERT_NE(fForm.dlgFilter, nullptr);
        ASSERT_TRUE(fForm.dlgFilter->isVisible());
        test::Child<QLineEdit>(fForm.dlgFilter, "edtFilter")->setText(Text);
        test::Child<QCheckBox>(fForm.dlgFilter, "chkMatchCase")->setChecked(MatchCase);
        test::Child<QCheckBox>(fForm.dlgFilter, "chkWholeWord")->setChecked(WholeWord);
        test::Child<QCheckBox>(fForm.dlgFilter, "chkRegex")->setChecked(Regex);
        test::Child<QCheckBox>(fForm.dlgFilter, "chkInvert")->setChecked(Invert);
        QTest::mouseClick(test::Child<QPushButton>(fForm.dlgFilter, "btnOK"), Qt::LeftButton);
        EXPECT_FALSE(fForm.dlgFilter->isVisible());
        ASSERT_TRUE(WaitFor([&] { return !Filter().Filtering(); }));
    }
    // The rows the filter shows, all of them.
    QStringList AllRows() {
        QStringList rows;
        Filter().SetCurrentRow(0);
        for (;;) {
            const QStringList page = test::Rows(Filter());
            const std::uint64_t top = Filter().TopRow();
            for (qsizetype i = rows.size() - static_cast<qsizetype>(top); i < page.size(); ++i) {
                rows.push_back(page[i]);
            }
            if (static_cast<std::uint64_t>(rows.size()) >= Filter().Count()) {
                return rows;
            }
            Filter().SetCurrentRow(static_cast<std::uint64_t>(rows.size()));
        }
    }
    // The rows a plain walk over the memo's lines keeps.
    static QStringList Reference(const QStringList& Lines, const TFindWhat& What, bool Invert) {
        const auto matcher = MakeTextMatcher(What);
        QStringList rows;
        for (qsizetype i = 0; i < Lines.size(); ++i) {
            // The empty line after the last line break is no line of the log.
            if (i + 1 == Lines.size() && Lines[i].isEmpty()) {
                break;
            }
            if (matcher->Matches(Lines[i].toStdU16String()) != Invert) {
                rows.push_back(QString::number(i + 1) + QStringLiteral(": ") + Lines[i]);
            }
        }
        return rows;
    }

    QTemporaryDir fDir;
    TfrmMain fForm;
};

TEST_F(FilterViewTest, ShowsTheNumberedLinesAPlainWalkKeepsInTheMemoAndTheLargeView) {
    struct TCase {
        const char16_t* Text;
        bool MatchCase, WholeWord, Regex, Invert;
    };
    const TCase cases[] = {
        {u"error", false, false, false, false},
        {u"ERROR", true, false, false, false},
        {u"error", false, true, false, false},
        {u"error", false, false, false, true},
        {u"line 0[0-9]{2}5$", false, false, true, false},
        {u"^INFO.*errors?$", true, true, true, true},
    };
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large view" : "memo");
        const QStringList lines = Load(large);
        for (const TCase& c : cases) {
            const QString text = QString::fromStdU16String(c.Text);
            SCOPED_TRACE(text.toStdString() + (c.Invert ? " inverted" : ""));
            FilterWithDialog(text, c.MatchCase, c.WholeWord, c.Regex, c.Invert);
            ASSERT_TRUE(FilterPane().isVisible());
            EXPECT_FALSE(fForm.memLog->isVisible());
            EXPECT_FALSE(fForm.lvwLog->isVisible());
            const QStringList expected =
                Reference(lines, {c.Text, c.MatchCase, c.WholeWord, c.Regex}, c.Invert);
            EXPECT_EQ(AllRows(), expected);
            EXPECT_EQ(test::Text(Filter().BadgeText()),
                      QStringLiteral("Filter: %1%2 — %3 lines (Esc shows all)")
                          .arg(c.Invert ? "not " : "", text)
                          .arg(expected.size()));
        }
        QTest::keyClick(&FilterPane(), Qt::Key_Escape);
        EXPECT_FALSE(FilterPane().isVisible());
    }
}

// The dialog's whole entries and lines of context: the rows around each
// match led by "N-", a "--" row between groups, and a badge that counts the
// entries and the lines; in the memo and in the large view.
TEST_F(FilterViewTest, TheDialogsWholeEntriesAndContextLinesShowGroupsOfRows) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large view" : "memo");
        Load(large);
        fForm.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fForm));
        QTest::keyClick(&fForm, Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(fForm.dlgFilter->isVisible());
        test::Child<QLineEdit>(fForm.dlgFilter, "edtFilter")->setText("errors OR \"line 0300\"");
        test::Child<QCheckBox>(fForm.dlgFilter, "chkWholeEntries")->setChecked(true);
        auto* const context = test::Child<QSpinBox>(fForm.dlgFilter, "spnContext");
        context->setFocus();
        context->selectAll();
        QTest::keyClicks(context, "1");
        QTest::mouseClick(test::Child<QPushButton>(fForm.dlgFilter, "btnOK"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !Filter().Filtering(); }));
        EXPECT_EQ(AllRows(), (QStringList{"200- INFO line 0199", "201: INFO line 0200 errors",
                                          "202- INFO line 0201", "--", "300- INFO line 0299",
                                          "301: INFO line 0300", "302- ERROR line 0301"}));
        EXPECT_EQ(test::Text(Filter().BadgeText()),
                  QStringLiteral("Filter: errors OR \"line 0300\" — 2 entries, 6 lines "
                                 "(Esc shows all)"));
        // The row of context is drawn faded, the matching one not: the
        // darkest of their text's pixels (the plain text is black on white).
        Filter().SetCurrentRow(3);
        FilterPane().viewport()->repaint();
        const QImage image = FilterPane().viewport()->grab().toImage();
        const std::vector<TPaintRow> painted = Filter().PaintRows(false);
        ASSERT_GE(painted.size(), 2U);
        const auto darkest = [&](const TPaintRow& Row) {
            int least = 255;
            const auto top = static_cast<int>(Row.Row.Top);
            for (int y = top; y < top + static_cast<int>(Row.Row.Laid->RowHeight(0)); ++y) {
                for (int x = 0; x < image.width() - 20; ++x) {
                    least = std::min(least, image.pixelColor(x, y).lightness());
                }
            }
            return least;
        };
        EXPECT_TRUE(painted[0].Context && !painted[1].Context);
        EXPECT_LT(darkest(painted[1]), 60);
        EXPECT_GT(darkest(painted[0]), 100);
        // Enter on a row of context goes to its line.
        Filter().SetCurrentRow(4);
        QTest::keyClick(&FilterPane(), Qt::Key_Return);
        EXPECT_FALSE(FilterPane().isVisible());
        // The dialog keeps what was asked for the next filter.
        QTest::keyClick(&fForm, Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(context->value(), 1);
        context->setValue(0);
        test::Child<QCheckBox>(fForm.dlgFilter, "chkWholeEntries")->setChecked(false);
        fForm.dlgFilter->reject();
    }
}

// Enter or a double-click goes to the chosen line in the whole log, selected;
// Esc goes back to the log as it was left, an edit of the memo kept.
TEST_F(FilterViewTest, EnterAndDoubleClickShowTheLineAndEscTheLogAsItWas) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large view" : "memo");
        const QStringList lines = Load(large);
        if (!large) {
            fForm.memLog->moveCursor(QTextCursor::Start);
            fForm.memLog->insertPlainText(QStringLiteral("edited "));
        }
        FilterWithDialog(QStringLiteral("ERROR"), true);
        EXPECT_EQ(fForm.focusWidget(), &FilterPane());
        QTest::keyClick(&FilterPane(), Qt::Key_Down);
        QTest::keyClick(&FilterPane(), Qt::Key_Down);
        QTest::keyClick(&FilterPane(), Qt::Key_Return);
        EXPECT_FALSE(Filter().IsOpen());
        // The large view shows the line once its index has reached it.
        ASSERT_TRUE(WaitFor([&] { return !fForm.Model().Large().WaitingForLine(); }));
        // The third ERROR line is line 15 (0-based 14).
        const QString chosen = lines[14];
        ASSERT_TRUE(chosen.startsWith(QStringLiteral("ERROR line 0014")));
        EXPECT_EQ(large ? test::Selected(fForm.Model().Large())
                        : fForm.memLog->textCursor().selectedText(),
                  chosen);
        EXPECT_EQ(fForm.focusWidget(), large ? static_cast<QWidget*>(fForm.lvwLog) : fForm.memLog);

        FilterWithDialog(QStringLiteral("ERROR"), true);
        // The middle of the second row, where the pane paints it.
        const std::vector<TPaintRow> rows = Filter().PaintRows(false);
        ASSERT_GE(rows.size(), 2u);
        const QPoint second(40, static_cast<int>(rows[1].Row.Top +
                                                 rows[1].Row.Laid->RowHeight(rows[1].Row.Row) / 2));
        QTest::mouseDClick(FilterPane().viewport(), Qt::LeftButton, Qt::NoModifier, second);
        EXPECT_FALSE(Filter().IsOpen());
        ASSERT_TRUE(WaitFor([&] { return !fForm.Model().Large().WaitingForLine(); }));
        EXPECT_EQ(large ? test::Selected(fForm.Model().Large())
                        : fForm.memLog->textCursor().selectedText(),
                  lines[7]);

        FilterWithDialog(QStringLiteral("ERROR"), true);
        QTest::keyClick(&FilterPane(), Qt::Key_Escape);
        EXPECT_FALSE(FilterPane().isVisible());
        if (!large) {
            EXPECT_TRUE(fForm.memLog->toPlainText().startsWith(QStringLiteral("edited ERROR")));
        }
    }
}

TEST_F(FilterViewTest, SelectedRowsAreCopiedWithTheirNumbersAndFindWalksTheRows) {
    Load(true);
    FilterWithDialog(QStringLiteral("error"), true);
    // Lines 1, 12, 23, ... and 201 (" errors").
    FilterPane().setFocus();
    QTest::keyClick(&FilterPane(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&FilterPane(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("1: ERROR line 0000 error\n12: INFO line 0011 error"));

    // F3 finds the next row that holds the find's text, and past the last
    // row goes on from the first.
    fForm.ShowFind();
    test::Child<QLineEdit>(fForm.dlgFind, "edtFind")->setText(QStringLiteral("errors"));
    QTest::mouseClick(test::Child<QPushButton>(fForm.dlgFind, "btnFindNext"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !Filter().Finding(); }));
    ASSERT_TRUE(Filter().CurrentLine());
    EXPECT_EQ(Filter().CurrentLine()->Number, 201u);
    // The match is numbered among the rows that hold it, as in the log.
    ASSERT_TRUE(WaitFor([&] { return !Filter().Counting(); }));
    EXPECT_EQ(test::Text(Filter().FindBadge()), QStringLiteral("Match 1 of 1"));
    QTest::keyClick(&fForm, Qt::Key_F3);
    ASSERT_TRUE(WaitFor([&] { return !Filter().Finding() && !Filter().Counting(); }));
    EXPECT_EQ(Filter().CurrentLine()->Number, 201u);
    EXPECT_EQ(test::Text(Filter().FindBadge()),
              QStringLiteral("Passed the end; continued from the start. Match 1 of 1"));
    fForm.dlgFind->hide();
}

TEST_F(FilterViewTest, F8GoesToTheNextErrorInTheMemoTheLargeViewAndTheFilter) {
    const QStringList lines = Load(false);
    fForm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fForm));
    QTest::keyClick(&fForm, Qt::Key_F8);
    EXPECT_EQ(fForm.memLog->textCursor().selectedText(), lines[7]);
    QTest::keyClick(&fForm, Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fForm.memLog->textCursor().selectedText(), lines[0]);

    Load(true);
    QTest::keyClick(&fForm, Qt::Key_F8);
    ASSERT_TRUE(WaitFor([&] { return !fForm.Model().Large().WaitingForLevel(); }));
    EXPECT_EQ(test::Text(*fForm.Model().Large().SelectedText()), lines[7]);
    QTest::keyClick(&fForm, Qt::Key_F8, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return !fForm.Model().Large().WaitingForLevel(); }));
    EXPECT_EQ(test::Text(*fForm.Model().Large().SelectedText()), lines[0]);

    FilterWithDialog(QStringLiteral("line"));
    QTest::keyClick(&fForm, Qt::Key_F8);
    ASSERT_TRUE(WaitFor([&] { return !Filter().Finding(); }));
    ASSERT_TRUE(Filter().CurrentLine());
    EXPECT_EQ(Filter().CurrentLine()->Number, 8u);
}

// The colour of the pixel at (X, Y) of Widget as it paints itself.
QColor PixelOf(QWidget& Widget, int X, int Y) {
    return Widget.grab().toImage().pixelColor(X, Y);
}

const QColor kTint(kMarkTint.R, kMarkTint.G, kMarkTint.B);

TEST_F(FilterViewTest, MarksInTheMemoFollowTheirLinesAndAreDrawnCopiedAndFiltered) {
    const QStringList lines = Load(false);
    auto& memo = static_cast<TLogMemo&>(*fForm.memLog);
    fForm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fForm));
    const auto caretTo = [&](int Block, int Column = 0) {
        QTextCursor cursor(memo.document()->findBlockByNumber(Block));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, Column);
        memo.setTextCursor(cursor);
    };
    const auto marks = [&] { return memo.Marks(); };
    // Ctrl+F2 and Ctrl+M, the window's keys, over the memo's own.
    caretTo(3, 2);
    QTest::keyClick(&fForm, Qt::Key_F2, Qt::ControlModifier);
    caretTo(10);
    QTest::keyClick(&fForm, Qt::Key_M, Qt::ControlModifier);
    caretTo(20);
    const QString before = memo.toPlainText();
    QTest::keyClick(&memo, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(marks(), (std::vector<std::uint64_t>{3, 10, 20}));
    EXPECT_EQ(memo.toPlainText(), before) << "Ctrl+M is the window's, not a line break typed";
    caretTo(0);
    QTest::keyClick(&fForm, Qt::Key_F2);
    EXPECT_EQ(memo.textCursor().selectedText(), lines[3]);
    QTest::keyClick(&fForm, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(memo.textCursor().selectedText(), lines[20]);
    QTest::keyClick(&fForm, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "4: " + lines[3] + "\n11: " + lines[10] + "\n21: " + lines[20]);

    // The marked line at the top is drawn over the tint across the memo, a
    // line that is not, on the base colour.
    caretTo(10);
    memo.verticalScrollBar()->setValue(memo.document()->findBlockByNumber(10).firstLineNumber());
    QWidget& text = *memo.viewport();
    const QRect top = memo.cursorRect(QTextCursor(memo.document()->findBlockByNumber(10)));
    const QRect next = memo.cursorRect(QTextCursor(memo.document()->findBlockByNumber(11)));
    EXPECT_EQ(PixelOf(text, text.width() - 3, top.center().y()), kTint);
    EXPECT_EQ(PixelOf(text, text.width() - 3, next.center().y()),
              memo.palette().color(QPalette::Base));

    struct TEdit {
        const char* Name;
        std::function<void(QTextCursor&)> Edit;
        std::vector<std::uint64_t> Marks;
    };
    const TEdit edits[] = {
        {"a line inserted above",
         [&](QTextCursor& At) { At.insertText("new line\n"); },
         {4, 11, 21}},
        {"a marked line split in two: the mark stays on its first part",
         [&](QTextCursor& At) {
             At.setPosition(memo.document()->findBlockByNumber(4).position() + 3);
             At.insertText("\n");
         },
         {4, 12, 22}},
        {"a marked line removed with its break",
         [&](QTextCursor& At) {
             const QTextBlock block = memo.document()->findBlockByNumber(12);
             At.setPosition(block.position());
             At.setPosition(block.next().position(), QTextCursor::KeepAnchor);
             At.removeSelectedText();
         },
         {4, 21}},
        {"an edit inside a marked line",
         [&](QTextCursor& At) {
             At.setPosition(memo.document()->findBlockByNumber(21).position() + 1);
             At.insertText("xyz");
         },
         {4, 21}},
    };
    for (const TEdit& edit : edits) {
        SCOPED_TRACE(edit.Name);
        QTextCursor at(memo.document());
        edit.Edit(at);
        EXPECT_EQ(marks(), edit.Marks);
    }

    // The filter of marked lines only takes an empty pattern; Esc keeps them.
    fForm.activateWindow();
    QTest::keyClick(&fForm, Qt::Key_L, Qt::ControlModifier);
    test::Child<QLineEdit>(fForm.dlgFilter, "edtFilter")->clear();
    auto* const ok = test::Child<QPushButton>(fForm.dlgFilter, "btnOK");
    EXPECT_FALSE(ok->isEnabled());
    test::Child<QCheckBox>(fForm.dlgFilter, "chkMarkedOnly")->setChecked(true);
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Filter().IsOpen() && !Filter().Filtering(); }));
    // The filter reads the log as it was decrypted: lines 5 and 22 of it.
    EXPECT_EQ(AllRows(), (QStringList{"5: " + lines[4], "22: " + lines[21]}));
    QTest::keyClick(&FilterPane(), Qt::Key_Escape);
    EXPECT_FALSE(Filter().IsOpen());
    EXPECT_EQ(marks(), (std::vector<std::uint64_t>{4, 21}));
    test::Child<QCheckBox>(fForm.dlgFilter, "chkMarkedOnly")->setChecked(false);

    // F5 or View: no marks.
    fForm.LoadFile(Path("lines.log"));
    EXPECT_TRUE(marks().empty());
}

TEST_F(FilterViewTest, MarksInTheLargeViewAndTheFilterAreDrawnOverTheTintBelowTheSelection) {
    const QStringList lines = Load(true);
    fForm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fForm));
    TLargeViewModel& large = fForm.Model().Large();
    // Lines 1 and 2 (rows 0 and 1 at the top) marked from the keyboard.
    large.SetSelection({0, 0}, {0, 0});
    QTest::keyClick(&fForm, Qt::Key_F2, Qt::ControlModifier);
    QTest::keyClick(fForm.lvwLog, Qt::Key_Down);
    QTest::keyClick(&fForm, Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(large.Marks().Size(), 2U);
    // Row 0 keeps the caret, row 1 the mark's tint; row 2 is plain.
    QWidget& area = *fForm.lvwLog->viewport();
    const std::vector<TPaintRow> rows = large.PaintRows(false);
    ASSERT_GE(rows.size(), 3U);
    EXPECT_TRUE(rows[0].Marked && rows[1].Marked && !rows[2].Marked);
    const auto middle = [&](std::size_t Row) {
        return static_cast<int>(rows[Row].Row.Top + rows[Row].Row.Laid->RowHeight(0) / 2);
    };
    EXPECT_EQ(PixelOf(area, area.width() - 3, middle(1)), kTint);
    EXPECT_EQ(PixelOf(area, area.width() - 3, middle(2)),
              fForm.lvwLog->palette().color(QPalette::Base));
    // A selection on a marked row wins over the tint.
    large.SetSelection({0, 0}, {rows[2].Row.Laid->Start(), 0});
    const QImage selected = area.grab().toImage();
    const QColor highlight = fForm.lvwLog->palette().color(QPalette::Active, QPalette::Highlight);
    int highlighted = 0;
    for (int x = 0; x < selected.width(); ++x) {
        highlighted += selected.pixelColor(x, middle(1)) == highlight ? 1 : 0;
    }
    EXPECT_GT(highlighted, 10);

    QTest::keyClick(&fForm, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return !large.WaitingToCopy(); }));
    EXPECT_EQ(QApplication::clipboard()->text(), "1: " + lines[0] + "\n2: " + lines[1]);
    large.SetSelection({0, 0}, {0, 0});
    QTest::keyClick(&fForm, Qt::Key_F2);
    EXPECT_EQ(test::Text(*large.SelectedText()), lines[1]);

    // In the filter: the same marks, drawn, and F2 over its rows.
    FilterWithDialog(QStringLiteral("line 000"));
    QStringList rowsShown = AllRows();
    ASSERT_GE(rowsShown.size(), 3);
    const std::vector<TPaintRow> filtered = Filter().PaintRows(false);
    EXPECT_TRUE(filtered[0].Marked && filtered[1].Marked && !filtered[2].Marked);
    Filter().SetCurrentRow(0);
    QTest::keyClick(&fForm, Qt::Key_F2);
    EXPECT_EQ(Filter().CurrentRow(), 1U);
    QTest::keyClick(fForm.fvwFilter, Qt::Key_Escape);
    EXPECT_EQ(large.Marks().Size(), 2U);
}

TEST_F(FilterViewTest, ARefusedPatternSaysWhyAndANewViewEndsTheFilter) {
    Load(false);
    {
        TModalScript script;
        TBoxSeen seen;
        script.ThenErrorBox(seen);
        FilterWithDialog(QStringLiteral("a(b"), false, false, true);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(seen.Text, QStringLiteral("Invalid regular expression \"a(b\": missing ): a(b."));
        EXPECT_FALSE(Filter().IsOpen());
        EXPECT_TRUE(fForm.memLog->isVisible());
    }
    FilterWithDialog(QStringLiteral("line"));
    ASSERT_TRUE(Filter().IsOpen());
    fForm.LoadFile(Path("lines.log"));
    EXPECT_FALSE(Filter().IsOpen());
    EXPECT_FALSE(FilterPane().isVisible());
    EXPECT_TRUE(fForm.memLog->isVisible());
}

TEST_F(FilterViewTest, ALogChangedOnDiskWhileFilteredIsToldAndCleared) {
    Load(true);
    FilterWithDialog(QStringLiteral("line"));
    TModalScript script;
    TBoxSeen seen;
    script.ThenErrorBox(seen);
    ASSERT_EQ(::truncate(QFile::encodeName(Path("lines.log")).constData(), 64), 0);
    ASSERT_TRUE(WaitFor([&] { return script.Done(); }));
    EXPECT_EQ(seen.Text,
              test::Text(ChangedMessage(Path("lines.log").toStdU16String())) + QLatin1Char('.'));
    EXPECT_FALSE(Filter().IsOpen());
    EXPECT_TRUE(fForm.memLog->toPlainText().isEmpty());
}

// The filter's pane has an overview ruler of its rows beside its bar, in the
// memo's place and in the large view's: a tick for each row at error, and a
// click on one makes its row current at the top.
TEST_F(FilterViewTest, TheFiltersRulerStandsBesideItsBarAndAClickOnATickGoesToItsRow) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large view" : "memo");
        Load(large);
        FilterWithDialog(QStringLiteral("line"));
        ASSERT_EQ(Filter().Count(), 400U);
        ASSERT_TRUE(WaitFor([&] { return Filter().FilterRuler().Fed() == 400; }));
        auto* const strip = FilterPane().findChild<QWidget*>(QStringLiteral("rulerStrip"));
        ASSERT_NE(strip, nullptr);
        EXPECT_TRUE(strip->isVisible());
        const QRect viewport = FilterPane().viewport()->geometry();
        EXPECT_EQ(strip->geometry(),
                  QRect(viewport.right() + 1, viewport.top(), kRulerWidth, viewport.height()));
        EXPECT_LT(strip->geometry().right(),
                  FilterPane().verticalScrollBar()->mapTo(&FilterPane(), QPoint(0, 0)).x());

        // Rows 0, 7, 14 ... are at error: each its own tick, drawn full.
        std::vector<TRulerTick> errors;
        for (const TRulerTick& tick :
             Filter().Ruler()->RulerPicture(strip->width(), strip->height()).Ticks) {
            if (tick.Kind == ETick::Error) {
                errors.push_back(tick);
            }
        }
        ASSERT_FALSE(errors.empty());
        for (const TRulerTick& tick : errors) {
            ASSERT_EQ(tick.FirstUnit % 7, 0U) << tick.FirstUnit;
        }
        const TRulerTick tick = errors[errors.size() / 2];
        const std::uint64_t row = tick.FirstUnit;
        ASSERT_EQ(tick.EndUnit, row + 1) << "one row";
        EXPECT_DOUBLE_EQ(tick.Strength, 1);
        const QPoint middle(static_cast<int>(tick.Left + tick.Width / 2),
                            static_cast<int>(tick.Top + tick.Height / 2));
        const TRgb red = TickColour(ETick::Error);
        EXPECT_EQ(strip->grab().toImage().pixelColor(middle), QColor(red.R, red.G, red.B));
        QTest::mouseClick(strip, Qt::LeftButton, {}, middle);
        EXPECT_EQ(Filter().CurrentRow(), row);
        EXPECT_EQ(Filter().TopRow(), row);
        ASSERT_TRUE(Filter().CurrentLine());
        EXPECT_EQ(Filter().CurrentLine()->Number, row + 1);
        QTest::keyClick(&FilterPane(), Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return !Filter().IsOpen(); }));
    }
}

} // namespace
} // namespace vortelle
