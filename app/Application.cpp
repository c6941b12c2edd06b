#include "app/Application.h"

#include "view/ViewTexts.h"

#include <QFileInfo>
#include <QMessageBox>

namespace vortelle {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TApplication::~TApplication() = default;

TApplication* TApplication::Instance() {
    return static_cast<TApplication*>(QCoreApplication::instance());
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        HandleException(std::current_exception());
        return true;
    }
}

void TApplication::HandleException(const std::exception_ptr& Error) noexcept {
    try {
        ShowException(QString::fromStdU16String(ErrorMessage(Error)));
    } catch (...) {
        // Showing the box itself failed (no memory left for it): the command
        // has ended and the program runs on.
    }
}

void TApplication::ShowException(const QString& Message) {
    QMessageBox box(QMessageBox::Critical, Title(),
                    QString::fromStdU16String(ErrorBoxText(Message.toStdU16String())),
                    QMessageBox::Ok, activeWindow());
    // Messages carry file names, which must never be taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString TApplication::Title() const {
    return ApplicationTitle(applicationFilePath());
}

QString TApplication::ApplicationTitle(const QString& ExecutablePath) {
    QString name = QFileInfo(ExecutablePath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    // A surrogate pair is one character: keep it whole.
    const qsizetype first = name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(first) + name.mid(first).toLower();
}

} // namespace vortelle
