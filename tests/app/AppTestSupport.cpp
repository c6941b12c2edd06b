/*
 * Builds encrypted fixture logs and the settings text that decrypts them, reports log files as
 * they are opened, and answers modal dialogs from a timer while the code under test is blocked in
 * their event loops. The logs and the settings share one pass phrase, so the two fit together. A
 * script's steps are queued before the dialog opens; each poll offers the active modal widget to
 * the front step and drops that step once it accepts.
 */
#include "tests/app/AppTestSupport.h"

#include "crypto/Encryption.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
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
constexpr int kGiveUpMs = 20000;
} // namespace

TModalScript::TModalScript() {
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
    if (fSteps.empty()) {
        fTimer.stop();
        return;
    }
    fWaited += kPollMs;
    QWidget* const modal = QApplication::activeModalWidget();
    // A step returning false for a widget of another type stays in front and is tried again at the
    // next tick.
    if (modal != nullptr && modal->isVisible() && fSteps.front()(modal)) {
        fSteps.pop_front();
        fWaited = 0;
        return;
    }
    // The wait is counted in ticks, not clock time: 5 ms each, so the 4001st fruitless poll
    // (20005) gives up. Each completed step starts the count afresh.
    if (fWaited > kGiveUpMs) {
        fTimedOut = true;
        fSteps.clear();
        fTimer.stop();
        // Rejecting one dialog can uncover another below it, hence the loop.
        while (auto* const dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    }
}

} // namespace vortelle::test
