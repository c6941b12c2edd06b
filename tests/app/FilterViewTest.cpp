// The line filter in the real window on the offscreen platform: Ctrl+L, the
// Filter dialog, the numbered lines in place of the memo or the large view,
// and back to the whole log with Enter or Esc. Small fixtures stand for large
// logs by lowering the memo's capacity.

#include "app/Application.h"
#include "app/PaneView.h"
#include "app/TextDialog.h"
#include "app/uMain.h"
#include "logcore/RegexMatcher.h"
#include "sysutil/Settings.h"
#include "tests/app/AppTestSupport.h"
#include "view/LaidParagraph.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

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

} // namespace
} // namespace vortelle
