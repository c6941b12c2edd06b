#pragma once

// The application object: Qt's QApplication with the default error handler
// that shows every error escaping an event handler in an error box and lets
// the program run on.

#include <QApplication>
#include <QString>

#include <exception>

namespace vortelle {

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The running application object.
    static TApplication* Instance();

    // Delivers the event; an exception escaping the receiver's handler is
    // caught here and shown by HandleException.
    bool notify(QObject* Receiver, QEvent* Event) override;

    // Shows the error Error in an error box and returns when the user has
    // closed it. Never throws.
    void HandleException(const std::exception_ptr& Error) noexcept;
    // Shows Message in the error box: error icon, OK button, the application
    // title as title and Message with the final "." rule (ErrorBoxText of
    // view/ViewTexts) as text.
    void ShowException(const QString& Message);

    // The title of error boxes: see ApplicationTitle.
    QString Title() const;

    // The executable's file name without folder, cut at its first ".", its
    // first character unchanged and all others in lower case.
    static QString ApplicationTitle(const QString& ExecutablePath);
};

// Runs Handler, handing any exception it throws to the application's default
// error handler. Signal handlers are called through this, so that an error
// never unwinds through Qt's own frames.
template <class F> void RunGuarded(F&& Handler) noexcept {
    try {
        Handler();
    } catch (...) {
        TApplication::Instance()->HandleException(std::current_exception());
    }
}

} // namespace vortelle
