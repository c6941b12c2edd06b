// The application object's default error handler: every error escaping an
// event handler is shown in an error box and the program runs on.

#include "app/Application.h"
#include "crypto/CryptBase.h"
#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace vortelle {
namespace {

using test::TBoxSeen;
using test::TModalScript;

// Only the part after the last slash counts, so the period in "/a.b/plain" cuts nothing, while
// ".hidden" is cut to an empty title. The first character keeps its case: "MY.VIEWER.EXE" becomes
// "MY", then "My", but "plain" stays "plain".
TEST(ApplicationTitle, IsTheFileNameCutAtItsFirstPeriodInLowerCaseAfterTheFirstCharacter) {
    struct Case {
        QString Path;
        QString Title;
    };
    const Case cases[] = {
        {"/usr/bin/vortelle", "vortelle"},
        {"/opt/Vortelle.exe", "Vortelle"},
        {"/tmp/MY.VIEWER.EXE", "My"},
        {"/tmp/MY.VIEWER", "My"},
        {"relative/VIEWER", "Viewer"},
        {"/a.b/plain", "plain"},
        {"/tmp/.hidden", ""},
        {QString::fromUtf8("/tmp/\xc3\x89TAT.bin"), QString::fromUtf8("\xc3\x89tat")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        EXPECT_EQ(TApplication::ApplicationTitle(c.Path), c.Title);
    }
}

// An object whose event handler throws what it is told to.
class TThrower : public QObject {
public:
    // Must be set before a User event is sent, because calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> Throw;

protected:
    // When Throw throws, QObject::event is not reached, so the result sendEvent gives comes from
    // whoever caught the error.
    bool event(QEvent* Event) override {
        if (Event->type() == QEvent::User) {
            Throw();
        }
        return QObject::event(Event);
    }
};

TEST(DefaultErrorHandler, ShowsEveryErrorEscapingAnEventHandlerAndRunsOn) {
    struct Case {
        const char* Name;
        std::function<void()> Throw;
        QString Text;
    };
    // A message gains a final period unless it already ends a sentence: "Invalid key size" gets
    // one, "Boom!" does not. For bad_alloc a fixed text replaces what().
    const Case cases[] = {
        {"Exception", [] { throw Exception("Cannot open file \"/x.log\". Gone"); },
         "Cannot open file \"/x.log\". Gone."},
        {"ECipher", [] { throw ECipher("Invalid key size"); }, "Invalid key size."},
        {"std::exception", [] { throw std::runtime_error("Boom!"); }, "Boom!"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "Out of memory."},
        {"UTF-8", [] { throw Exception("Fichier \xc3\xa9"); },
         QString::fromUtf8("Fichier \xc3\xa9.")},
        // A file name that looks like markup is shown as it is.
        {"markup", [] { throw Exception("Cannot open file \"/tmp/<b>x</b>.log\". Gone"); },
         "Cannot open file \"/tmp/<b>x</b>.log\". Gone."},
    };
    // The title comes from this test program's file name, VORTELLE.app-tests.
    const QString title = TApplication::ApplicationTitle(QApplication::applicationFilePath());
    EXPECT_EQ(title, "Vortelle");

    TThrower thrower;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        thrower.Throw = c.Throw;
        TModalScript script;
        TBoxSeen seen;
        // Queued before the event is sent, since the modal box holds up sendEvent until the
        // script's timer presses OK.
        script.ThenErrorBox(seen);
        QEvent event(QEvent::User);
        EXPECT_TRUE(QApplication::sendEvent(&thrower, &event));
        // Fails when no box appeared, as the step would still be waiting in the script.
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(seen.Title, title);
        EXPECT_EQ(seen.Text, c.Text);
        EXPECT_EQ(seen.Icon, QMessageBox::Critical);
        EXPECT_EQ(seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // With automatic format detection, the tags in the markup case could be rendered instead
        // of shown.
        EXPECT_EQ(seen.Format, Qt::PlainText);
    }
}

TEST(DefaultErrorHandler, RunGuardedShowsTheErrorOfASignalHandler) {
    TModalScript script;
    TBoxSeen seen;
    script.ThenErrorBox(seen);
    // Returns only after the box has closed, so Seen is already filled when it is checked.
    RunGuarded([] { throw Exception("Stream read error"); });
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(seen.Text, "Stream read error.");
}

} // namespace
} // namespace vortelle
