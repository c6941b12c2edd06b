// Preloaded into the real viewer by the smoke test (LD_PRELOAD): once the
// application object exists it waits for the main window, prints what it
// shows, raises an error inside an event handler, prints the error box the
// default handler shows, presses OK and closes the main window. The viewer
// itself has no hook of any kind.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr QEvent::Type kRaiseEvent = static_cast<QEvent::Type>(QEvent::User + 42);

// Throws from inside the application's event delivery, as a failing event
// handler would.
class TRaiser : public QObject {
protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == kRaiseEvent) {
            throw std::runtime_error("Smoke test error");
        }
        return QObject::eventFilter(Watched, Event);
    }
};

void Print(const char* Key, const QString& Value) {
    std::printf("%s=%s\n", Key, Value.toUtf8().constData());
    std::fflush(stdout);
}

QWidget* MainWindow() {
    for (QWidget* const widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("frmMain") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

void Drive() {
    auto* const raiser = new TRaiser;
    raiser->setParent(qApp);
    qApp->installEventFilter(raiser);
    auto* const poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, raiser] {
        static int state = 0;
        QWidget* const window = MainWindow();
        if (window == nullptr) {
            return;
        }
        if (state == 0) {
            Print("caption", window->windowTitle());
            Print("size", QString("%1x%2").arg(window->width()).arg(window->height()));
            // Whatever the screen's size, the title bar and the client area's
            // top-left corner are on it.
            const QRect available = window->screen()->availableGeometry();
            const QRect frame = window->frameGeometry();
            Print("top-left-on-screen", available.contains(frame.topLeft()) &&
                                                available.contains(window->geometry().topLeft())
                                            ? "yes"
                                            : QString("no: frame %1,%2 in %3,%4 %5x%6")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(available.x())
                                                  .arg(available.y())
                                                  .arg(available.width())
                                                  .arg(available.height()));
            state = 1;
            QCoreApplication::postEvent(raiser, new QEvent(kRaiseEvent));
        } else if (auto* const box =
                       qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Print("box-title", box->windowTitle());
            Print("box-text", box->text());
            box->button(QMessageBox::Ok)->click();
            state = 2;
        } else if (state == 2) {
            poll->stop();
            window->close();
        }
    });
    poll->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Drive)
