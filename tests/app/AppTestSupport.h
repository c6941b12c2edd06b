#pragma once

// Shared helpers of the viewer's tests: fixture logs and a script that answers
// the modal dialogs a command opens.

#include "app/uMain.h"
#include "crypto/CryptBase.h"
#include "sysutil/File.h"

#include <QMessageBox>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <ostream>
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
// of its type is active, then runs. A step that never comes is given up after
// a timeout: every modal widget is then rejected so the test cannot hang.
class TModalScript : public QObject {
public:
    TModalScript();
    ~TModalScript() override;

    template <class T> void Then(std::function<void(T*)> Step) {
        fSteps.push_back([Step](QWidget* Modal) {
            T* const typed = qobject_cast<T*>(Modal);
            if (typed == nullptr) {
                return false;
            }
            Step(typed);
            return true;
        });
        fTimer.start();
    }
    // Records the next error box in Seen and presses its OK button.
    void ThenErrorBox(TBoxSeen& Seen);

    // True when every step has run.
    bool Done() const { return fSteps.empty(); }
    bool TimedOut() const { return fTimedOut; }

private:
    void Poll();

    std::deque<std::function<bool(QWidget*)>> fSteps;
    QTimer fTimer;
    int fWaited = 0;
    bool fTimedOut = false;
};

// Makes the form take a log of at most Capacity units into the memo, whatever
// the length of its lines, so the large-log view can be reached with small logs.
inline void SetMemoCapacity(TfrmMain& Form, std::size_t Capacity) {
    Form.SetMemoLimits({Capacity, Capacity + 1, Capacity});
}

} // namespace vortelle::test
