// The selection outlives neither its log nor its copy: the text the program
// copies for the clipboard (Ctrl+C) is made once and its own buffers are
// wiped, and the X11 PRIMARY selection the memo fills is given up, its data
// wiped, when the log is closed or replaced. Copies are looked for in the
// process's own memory, freed memory included; a marker line stands for the
// selected text, kept masked in the test so the test's own copy never counts.

#include "app/PaneView.h"
#include "app/WidgetText.h"
#include "app/uMain.h"
#include "crypto/SecureWipe.h"
#include "sysutil/Settings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ProcessMemory.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace vortelle {
namespace {

using test::FindInProcessMemory;
using test::kNeedleMask;
using test::MaskedUtf16;
using test::TModalScript;
using test::WaitFor;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true; // shadow memory too large to search, freed blocks kept
#else
constexpr bool kSanitized = false;
#endif

std::string Mask(const std::string& Text) {
    std::string masked = Text;
    for (char& c : masked) {
        c = static_cast<char>(c ^ kNeedleMask);
    }
    return masked;
}

// The marker lines, masked: "selected marker <n> 5QX2VJ7M", one a line.
std::string MaskedMarker(int N) {
    return Mask("selected marker " + std::to_string(N) + " 5QX2VJ7M");
}

// Writes a log of Lines filler lines with the marker lines 0 to Markers - 1
// from line At on, encrypted, from a forked child: the plain text never
// exists in this process.
void WriteMarkedLog(const QString& Path, int Lines, int At, int Markers) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ByteString plain;
        for (int i = 0; i < Lines; ++i) {
            if (i >= At && i < At + Markers) {
                plain += Mask(MaskedMarker(i - At));
            } else {
                char line[32];
                std::snprintf(line, sizeof line, "line %04d", i);
                plain += line;
            }
            plain += "\n";
        }
        test::WriteLog(Path, plain);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// How many copies of marker N the process holds, as UTF-8 and as UTF-16.
struct TCopies {
    std::size_t Utf8 = 0;
    std::size_t Utf16 = 0;
};
TCopies CopiesOf(int N) {
    return {FindInProcessMemory(MaskedMarker(N)).size(),
            FindInProcessMemory(MaskedUtf16(MaskedMarker(N))).size()};
}

// True when Text is exactly the masked lines Masked, and Text is wiped.
bool HoldsMasked(QString& Text, const std::string& Masked) {
    bool same = Text.size() == static_cast<qsizetype>(Masked.size());
    for (qsizetype i = 0; same && i < Text.size(); ++i) {
        same = Text[i].unicode() ==
               static_cast<unsigned char>(Masked[static_cast<std::size_t>(i)] ^ kNeedleMask);
    }
    WipeText(Text);
    return same;
}

class SelectionResidueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        const QString settings = fDir.filePath("vortelle.conf");
        test::WriteBytes(settings, test::SettingsText("1252"));
        testing_seam::SetSettingsSearchPaths({settings.toStdString()});
        fForm.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fForm));
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }
    void TearDown() override { testing_seam::ClearSettingsSearchPaths(); }

    // View, its file dialog cancelled.
    void ViewCancelled() {
        TModalScript script;
        script.Then<QFileDialog>([](QFileDialog* Dialog) { Dialog->reject(); });
        fForm.btnViewClick();
        ASSERT_TRUE(script.Done());
    }
    // Selects the memo's lines [First, First + Count) with the keys: the
    // caret to the first line's start, then Shift+Down Count times.
    void SelectMemoLines(int First, int Count) {
        QTextCursor cursor(fForm.memLog->document()->findBlockByNumber(First));
        fForm.memLog->setTextCursor(cursor);
        fForm.memLog->setFocus();
        for (int i = 0; i < Count; ++i) {
            QTest::keyClick(fForm.memLog, Qt::Key_Down, Qt::ShiftModifier);
        }
    }

    QTemporaryDir fDir;
    TfrmMain fForm;
};

// The large view copies with Ctrl+C: the CLIPBOARD gets the text, held once
// as UTF-8 by the program; no UTF-16 copy of it is left (the QString made
// for the clipboard is wiped), and none at all once the clipboard lets it go.
TEST_F(SelectionResidueTest, TheLargeViewsCopyIsMadeOnceAndItsBuffersAreWiped) {
    if (kSanitized) {
        GTEST_SKIP() << "memory is searched in plain builds";
    }
    test::SetMemoCapacity(fForm, 1000);
    WriteMarkedLog(fDir.filePath("large.log"), 3000, 2500, 1);
    fForm.LoadFile(fDir.filePath("large.log"));
    TPaneView& view = *fForm.lvwLog;
    ASSERT_TRUE(fForm.Model().Large().IsOpen());
    // The index and the level pass after it, whose chunks are wiped when done.
    ASSERT_TRUE(WaitFor([&] {
        return !fForm.Model().Large().Indexing() && !fForm.Model().Large().RecordingLevels();
    }));
    // The whole log, so the marker is copied without ever being painted.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    {
        QString copied = QGuiApplication::clipboard()->text();
        const qsizetype at = copied.indexOf(QStringLiteral("\nselected marker 0 "));
        ASSERT_GT(at, 0);
        QString line = copied.mid(at + 1, static_cast<qsizetype>(MaskedMarker(0).size()));
        EXPECT_TRUE(HoldsMasked(line, MaskedMarker(0)));
        EXPECT_EQ(copied.mid(at - 9, 10), QStringLiteral("line 2499\n"));
        WipeText(copied);
    }
    const TCopies copied = CopiesOf(0);
    EXPECT_EQ(copied.Utf8, 1u) << "the clipboard's one copy";
    EXPECT_EQ(copied.Utf16, 0u) << "a QString of the copy path was left unwiped";

    ViewCancelled();
    EXPECT_EQ(CopiesOf(0).Utf8, 1u) << "the CLIPBOARD the user filled stays";
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    const TCopies left = CopiesOf(0);
    EXPECT_EQ(left.Utf8, 0u);
    EXPECT_EQ(left.Utf16, 0u);
}

// The memo copies with Ctrl+C the same way: one UTF-8 copy for the
// CLIPBOARD (the edit's own copy rendered HTML, ODF and plain text again for
// every reader). Its text document is Qt's and keeps UTF-16 copies of its
// own, which no View can wipe: those are counted and printed.
TEST_F(SelectionResidueTest, TheMemosCopyIsMadeOnceAndOnlyTheDocumentsOwnCopiesRemain) {
    if (kSanitized) {
        GTEST_SKIP() << "memory is searched in plain builds";
    }
    WriteMarkedLog(fDir.filePath("memo.log"), 400, 300, 3);
    // Selected and shown, without a copy: what Qt's document and its layout
    // leave after View, Cancel.
    fForm.LoadFile(fDir.filePath("memo.log"));
    ASSERT_FALSE(fForm.Model().Large().IsOpen());
    SelectMemoLines(300, 3);
    QTest::qWait(50);
    ViewCancelled();
    const TCopies documentOnly = CopiesOf(1);
    EXPECT_EQ(documentOnly.Utf8, 0u);
    RecordProperty("DocumentCopiesUtf16", static_cast<int>(documentOnly.Utf16));

    fForm.LoadFile(fDir.filePath("memo.log"));
    SelectMemoLines(300, 3);
    QTest::qWait(50);
    QTest::keyClick(fForm.memLog, Qt::Key_C, Qt::ControlModifier);
    {
        QString copied = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(HoldsMasked(copied, MaskedMarker(0) + Mask("\n") + MaskedMarker(1) +
                                            Mask("\n") + MaskedMarker(2) + Mask("\n")));
    }
    EXPECT_EQ(CopiesOf(1).Utf8, 1u) << "the clipboard's one copy";
    ViewCancelled();
    const TCopies afterCopy = CopiesOf(1);
    EXPECT_EQ(afterCopy.Utf8, 1u) << "the CLIPBOARD the user filled stays";
    // UTF-16 copies are the document's and its layout's, freed unwiped by Qt
    // and overwritten or not as the heap is reused: counted, not judged.
    RecordProperty("DocumentCopiesUtf16AfterCopy", static_cast<int>(afterCopy.Utf16));
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    EXPECT_EQ(CopiesOf(1).Utf8, 0u);
    std::printf("UTF-16 copies of a marker line left by the memo's document after View, "
                "Cancel: %zu without a copy, %zu with select and Ctrl+C\n",
                documentOnly.Utf16, afterCopy.Utf16);
}

// On X11 the memo puts every selection into PRIMARY itself. View (here
// cancelled) gives it up and wipes its data; the CLIPBOARD is left alone.
// Needs a real X display: run on the xcb platform under Xvfb.
TEST_F(SelectionResidueTest, ViewGivesUpThePrimarySelectionAndWipesIt) {
    QClipboard* const clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) {
        GTEST_SKIP() << "no PRIMARY selection on the "
                     << QGuiApplication::platformName().toStdString() << " platform";
    }
    WriteMarkedLog(fDir.filePath("memo.log"), 400, 300, 3);
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another log opened" : "View cancelled");
        fForm.LoadFile(fDir.filePath("memo.log"));
        fForm.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fForm));
        SelectMemoLines(300, 3);
        ASSERT_TRUE(clipboard->ownsSelection());
        {
            QString primary = clipboard->text(QClipboard::Selection);
            EXPECT_TRUE(HoldsMasked(primary, MaskedMarker(0) + Mask("\n") + MaskedMarker(1) +
                                                 Mask("\n") + MaskedMarker(2) + Mask("\n")));
        }
        // Sanitized builds keep the PRIMARY checks only: their shadow memory
        // is too large to search.
        if (!kSanitized) {
            EXPECT_GE(CopiesOf(1).Utf8, 1u);
        }
        if (replaced) {
            test::WriteLog(fDir.filePath("other.log"), "other");
            fForm.LoadFile(fDir.filePath("other.log"));
        } else {
            ViewCancelled();
        }
        EXPECT_FALSE(clipboard->ownsSelection());
        if (!kSanitized) {
            EXPECT_EQ(CopiesOf(1).Utf8, 0u) << "a copy of the PRIMARY selection was left";
        }
    }
}

} // namespace
} // namespace vortelle
