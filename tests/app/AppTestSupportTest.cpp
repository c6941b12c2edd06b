// The script that answers the tests' modal dialogs: a dialog it leaves open or
// a step that never comes fails the test instead of hanging it, and a box
// opened by a step's answer is answered by the next step.

#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

namespace vortelle {
namespace {

using test::TBoxSeen;
using test::TModalScript;

// Short enough for a test, long enough for any machine to show a dialog.
constexpr int kGiveUpMs = 300;

TEST(ModalScript, GivesUpOnAModalDialogLeftOpenRejectsItAndFails) {
    struct Case {
        const char* Name;
        std::function<void(TModalScript&)> Script;
        const char* Failure;
    };
    const Case cases[] = {
        {"the last step leaves its dialog open",
         [](TModalScript& Script) { Script.Then<QDialog>([](QDialog*) {}); }, "stayed open"},
        {"a step that never comes",
         [](TModalScript& Script) {
             Script.Then<QMessageBox>([](QMessageBox* Box) { Box->accept(); });
         },
         "did not come"},
        // As a file dialog's Open can answer with a box of its own and stay.
        {"the last step's answer opens a box",
         [](TModalScript& Script) {
             Script.Then<QDialog>([](QDialog* Dialog) {
                 QMessageBox inner(QMessageBox::Warning, "Inner", "File not found.",
                                   QMessageBox::Ok, Dialog);
                 inner.exec();
             });
         },
         "QMessageBox \"Inner\" stayed open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TModalScript script(kGiveUpMs);
        c.Script(script);
        QDialog dialog;
        dialog.setWindowTitle("Outer");
        int result = -1;
        EXPECT_NONFATAL_FAILURE(result = dialog.exec(), c.Failure);
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_TRUE(script.TimedOut());
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(ModalScript, ABoxOpenedByAStepsAnswerIsTheNextStepsToAnswer) {
    TModalScript script;
    TBoxSeen seen;
    script.Then<QDialog>([](QDialog* Dialog) {
        QMessageBox inner(QMessageBox::Critical, "Vortelle", "Inner box.", QMessageBox::Ok, Dialog);
        inner.exec();
        Dialog->accept();
    });
    script.ThenErrorBox(seen);
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(seen.Text, "Inner box.");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace vortelle
