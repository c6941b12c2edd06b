#pragma once

// Shared helpers of the viewer's tests: fixture logs and a script that answers
// the modal dialogs a command opens.

#include "app/uMain.h"
#include "crypto/CryptBase.h"
#include "sysutil/File.h"
#include "view/ViewTexts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

// Qt values print readably in test failures.
inline void PrintTo(const QString& Value, std::ostream* Out) {
    *Out << '"' << Value.toStdString() << '"';
}
inline void PrintTo(const QPoint& Value, std::ostream* Out) {
    *Out << '(' << Value.x() << ", " << Value.y() << ')';
}
inline void PrintTo(const QSize& Value, std::ostream* Out) {
    *Out << Value.width() << 'x' << Value.height();
}
inline void PrintTo(const QRect& Value, std::ostream* Out) {
    *Out << Value.x() << ',' << Value.y() << ' ' << Value.width() << 'x' << Value.height();
}

namespace vortelle::test {

// The control of type T named Name below Parent (a dialog's box, check box
// or button). Throws when there is none, so a test reaching for a control
// that is gone fails instead of crashing.
template <class T> T* Child(const QObject* Parent, const char* Name) {
    T* const child = Parent != nullptr ? Parent->findChild<T*>(QString::fromLatin1(Name)) : nullptr;
    if (child == nullptr) {
        throw std::logic_error(std::string("no control named ") + Name);
    }
    return child;
}

// The pass phrase of the tests' logs and settings files.
inline constexpr char kTestPassphrase[] = "test pass phrase 6F2C";

// A settings file that sets kTestPassphrase and the code page CodePage.
ByteString SettingsText(std::string_view CodePage);

// Runs the event loop until Condition holds, for at most TimeoutMs; false
// when it never did.
bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs = 20000);

// Writes Plain encrypted as a log (kTestPassphrase, "SHA1") to Path.
void WriteLog(const QString& Path, const ByteString& Plain);
// Writes Bytes to Path as they are.
void WriteBytes(const QString& Path, const ByteString& Bytes);

// Runs Hook with every log file (a name ending in ".log") right after it has
// been opened, until cleared with nullptr; the settings file and the
// executables opened meanwhile are left alone.
void SetLogOpenedHook(std::function<void(const TFile&)> Hook);

// A child process holding FileName open through the shell redirection
// Redirection: "<" reads it (a viewer elsewhere), ">>" appends to it (the
// program still writing its log). Killed when this object dies.
class THeldOpen {
public:
    THeldOpen(const QString& FileName, const char* Redirection);
    ~THeldOpen();
    THeldOpen(const THeldOpen&) = delete;
    THeldOpen& operator=(const THeldOpen&) = delete;
    // True once the child has the file open.
    bool Ready() const { return fReady; }

private:
    QProcess fProcess;
    bool fReady = false;
};

// What an error box showed.
struct TBoxSeen {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    Qt::TextFormat Format = Qt::AutoText;
};

// Answers modal widgets in order: each step waits until a visible modal widget
// of its type is active, then runs; a modal widget that the step opens (a box
// shown by its answer) is the next step's to answer. The script gives up when
// a step does not come, or when a modal widget is still open after the last
// step, for GiveUpMs of polling: it then rejects every modal dialog, so the
// test cannot hang, and adds a test failure that names what was left open.
class TModalScript : public QObject {
public:
    static constexpr int kGiveUpMs = 20000;

    explicit TModalScript(int GiveUpMs = kGiveUpMs);
    ~TModalScript() override;

    template <class T> void Then(std::function<void(T*)> Step) {
        fSteps.push_back(
            {[](QWidget* Modal) { return qobject_cast<T*>(Modal) != nullptr; },
             [Step = std::move(Step)](QWidget* Modal) { Step(qobject_cast<T*>(Modal)); }});
        fWaited = 0;
        fTimer.start();
    }
    // Records the next error box in Seen and presses its OK button.
    void ThenErrorBox(TBoxSeen& Seen);

    // True when every step has run.
    bool Done() const { return fSteps.empty() && !fQueued && fRunning == 0; }
    // True when the script gave up (see above).
    bool TimedOut() const { return fTimedOut; }

private:
    void Poll();
    void GiveUp(const QWidget* Modal);

    struct TStep {
        std::function<bool(QWidget*)> Answers;
        std::function<void(QWidget*)> Run;
    };
    std::deque<TStep> fSteps;
    QTimer fTimer;
    int fGiveUpMs;
    int fWaited = 0;
    int fStepsRun = 0;
    // A step is about to run; fRunning steps are running.
    bool fQueued = false;
    int fRunning = 0;
    bool fTimedOut = false;
};

// Chooses FileName in the real file dialog Dialog and presses its Open
// button, the way a user types the name into the dialog's file name box. The
// dialog closes when FileName names a file; a folder is opened in the dialog.
void ChooseInFileDialog(QFileDialog& Dialog, const QString& FileName);

// Makes the form take a log of at most Capacity units into the memo, whatever
// the length of its lines, so the large-log view can be reached with small logs.
inline void SetMemoCapacity(TfrmMain& Form, std::size_t Capacity) {
    Form.Model().SetMemoLimits({Capacity, Capacity + 1, Capacity});
}

// A text of the view layer as Qt shows it.
inline QString Text(std::u16string_view Text) {
    return QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
}
// The rows a pane shows, top to bottom.
QStringList Rows(TPaneModel& Pane);
// The selected text of a pane's model (the large view's, the filter's).
template <class TModel> QString Selected(const TModel& Model) {
    const TWiped<std::u16string> selected = Model.SelectedText();
    return Text(*selected);
}

} // namespace vortelle::test
