#include "tests/app/AppTestSupport.h"

#include "crypto/Encryption.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace vortelle::test {

void WriteBytes(const QString& Path, const ByteString& Bytes) {
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    ASSERT_EQ(file.write(Bytes.data(), static_cast<qint64>(Bytes.size())),
              static_cast<qint64>(Bytes.size()));
}

void SetLogOpenedHook(std::function<void(const TFile&)> Hook) {
    // An empty Hook must not reach the wrapper below: the wrapper would count as set and throw
    // std::bad_function_call at the next ".log" file.
    if (!Hook) {
        testing_seam::SetFileOpenedHook(nullptr);
        return;
    }
    testing_seam::SetFileOpenedHook([Hook = std::move(Hook)](const TFile& File) {
        if (File.Path().extension() == ".log") {
            Hook(File);
        }
    });
}

ByteString SettingsText(std::string_view CodePage) {
    return ByteString("[Decryption]\nDefaultPassphrase=") + kTestPassphrase +
           "\n[Display]\nCodePage=" + ByteString(CodePage) + "\n";
}

bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

void WriteLog(const QString& Path, const ByteString& Plain) {
    WriteBytes(Path, EncryptData(Plain, kTestPassphrase, ByteString(), "SHA1"));
}

THeldOpen::THeldOpen(const QString& FileName, const char* Redirection) {
    // The shell takes FileName as $0, so spaces or quotes in it need no escaping; "<" gives exec
    // 3<"$0". The last exec turns the shell itself into sleep, which inherits descriptor 3, so
    // killing this one process closes the file.
    fProcess.start("/bin/sh",
                   {"-c",
                    QString("exec 3%1\"$0\" || exit 1; echo ready; exec sleep 60").arg(Redirection),
                    FileName});
    fReady = fProcess.waitForReadyRead(10000) && fProcess.readAll().startsWith("ready");
}

THeldOpen::~THeldOpen() {
    fProcess.kill();
    fProcess.waitForFinished();
}

namespace {
constexpr int kPollMs = 5;

// What a test failure calls Modal: its class and its title.
QString Describe(const QWidget* Modal) {
    return QString("%1 \"%2\"").arg(Modal->metaObject()->className(), Modal->windowTitle());
}
} // namespace

TModalScript::TModalScript(int GiveUpMs) : fGiveUpMs(GiveUpMs) {
    fTimer.setInterval(kPollMs);
    connect(&fTimer, &QTimer::timeout, this, [this] { Poll(); });
}

TModalScript::~TModalScript() = default;

void TModalScript::ThenErrorBox(TBoxSeen& Seen) {
    Then<QMessageBox>([&Seen](QMessageBox* Box) {
        Seen.Title = Box->windowTitle();
        Seen.Text = Box->text();
        Seen.Icon = Box->icon();
        Seen.Buttons = Box->standardButtons();
        Seen.Format = Box->textFormat();
        if (QAbstractButton* const ok = Box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            Box->reject();
        }
    });
}

void TModalScript::Poll() {
    if (fQueued) {
        // The widget is the queued step's to answer.
        return;
    }
    QWidget* const active = QApplication::activeModalWidget();
    QWidget* const modal = active != nullptr && active->isVisible() ? active : nullptr;
    if (fSteps.empty()) {
        // The last step ran: the script is over once no modal widget is left
        // open. One still open after the give-up time is one the test did
        // not expect (a step that did not close its dialog, or a box opened
        // by the step's answer) and would wait for for ever.
        if (modal == nullptr) {
            fTimer.stop();
            fWaited = 0;
            return;
        }
    } else if (modal != nullptr && fSteps.front().Answers(modal)) {
        // The step runs from an event of its own, not from this timer: a
        // timer does not fire again while its handler runs, so a step whose
        // answer opens a further modal widget (an event loop of its own)
        // would otherwise stop the polling until that widget closed.
        fQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this, run = std::move(fSteps.front().Run), target = QPointer<QWidget>(modal)] {
                fQueued = false;
                ++fRunning;
                if (target != nullptr) {
                    run(target);
                }
                --fRunning;
            },
            Qt::QueuedConnection);
        fSteps.pop_front();
        ++fStepsRun;
        fWaited = 0;
        return;
    }
    fWaited += kPollMs;
    if (fWaited > fGiveUpMs) {
        GiveUp(modal);
    }
}

void TModalScript::GiveUp(const QWidget* Modal) {
    fTimedOut = true;
    const std::size_t left = fSteps.size();
    fSteps.clear();
    fTimer.stop();
    const QString open = Modal != nullptr ? Describe(Modal) : QString("no modal widget");
    if (left == 0) {
        ADD_FAILURE() << "After the script's last step " << open.toStdString()
                      << " stayed open for " << fGiveUpMs << " ms; rejected.";
    } else {
        ADD_FAILURE() << "Step " << fStepsRun + 1 << " of " << fStepsRun + left
                      << " did not come in " << fGiveUpMs << " ms; " << open.toStdString()
                      << " was open; rejected.";
    }
    // Rejecting a dialog hides it at once and makes the one below it active;
    // a widget that stays active is hidden so the loop ends.
    while (QWidget* const active = QApplication::activeModalWidget()) {
        if (auto* const dialog = qobject_cast<QDialog*>(active)) {
            dialog->reject();
        }
        if (QApplication::activeModalWidget() == active) {
            active->hide();
        }
        if (QApplication::activeModalWidget() == active) {
            break;
        }
    }
}

void ChooseInFileDialog(QFileDialog& Dialog, const QString& FileName) {
    // selectFile() moves the dialog to the file's folder but leaves the file
    // name box alone while the box has the focus (the user may be typing),
    // which it has as soon as the dialog window is active: how soon that is
    // depends on the machine. The name is therefore typed into the box.
    Dialog.selectFile(FileName);
    auto* const box = Dialog.findChild<QLineEdit*>("fileNameEdit");
    auto* const buttons = Dialog.findChild<QDialogButtonBox*>("buttonBox");
    QPushButton* const open =
        buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (box == nullptr || open == nullptr) {
        // Not the widget-based dialog: selectFile() is all there is.
        static_cast<QDialog&>(Dialog).accept();
        return;
    }
    box->setText(FileName);
    EXPECT_TRUE(open->isEnabled()) << "Open is disabled for " << FileName.toStdString();
    open->click();
}

QStringList Rows(TPaneModel& Pane) {
    QStringList rows;
    for (const std::u16string& row : Pane.VisibleRows()) {
        rows.push_back(Text(row));
    }
    return rows;
}

} // namespace vortelle::test
