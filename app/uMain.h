#pragma once

// The main window: one View button and the memo that shows a decrypted log.

#include <QString>
#include <QWidget>

#include <memory>

class QPlainTextEdit;
class QPushButton;
class QShowEvent;

namespace Ui {
class TfrmMain;
}

namespace vortelle {

class TFindDialog;
class TLargeLogView;

class TfrmMain : public QWidget {
    Q_OBJECT

public:
    // The memo's capacity in UTF-16 units: above it, handing the text to the
    // memo would freeze the window for seconds (measured by bench/memo_bench).
    static constexpr qsizetype kMemoCapacity = qsizetype{32} * 1024 * 1024;

    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // The form's creation handler: appends " (<file version>)" of the running
    // executable to the caption.
    void FormCreate();
    // The View command: clears the memo, asks for a log file and loads it.
    // Throws whatever LoadFile throws.
    void btnViewClick();
    // Reads, decrypts and shows the log FileName: in the memo when its text
    // fits the memo's capacity, else in the large-log view, which takes the
    // memo's place until the next View. Throws the open, read and decryption
    // errors and std::bad_alloc; the memo is left cleared on every failure.
    void LoadFile(const QString& FileName);

    // Shows the find dialog (Ctrl+F).
    void ShowFind();
    // Finds the dialog's text again, forward (F3) or backward (Shift+F3); in
    // the large-log view the search runs in the background.
    void FindAgain(bool Backward);
    // The text that says a search found nothing.
    static QString NotFoundMessage(const QString& Needle);
    // The text of the error box shown when the log changes while shown.
    static QString ChangedMessage(const QString& FileName);

    qsizetype MemoCapacity() const noexcept { return fMemoCapacity; }
    // Test seam: a smaller capacity shows "Text exceeds memo capacity"
    // without a huge log.
    void SetMemoCapacity(qsizetype Capacity) noexcept { fMemoCapacity = Capacity; }

    // The form's controls, owned by the form.
    QPushButton* btnView = nullptr;
    QPlainTextEdit* memLog = nullptr;
    // The large-log view, in the memo's rectangle; hidden while the memo shows.
    TLargeLogView* lvwLog = nullptr;
    // The find dialog, made when first asked for.
    TFindDialog* dlgFind = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // Hides the large-log view (cancelling its work) and shows the memo.
    void CloseLargeView() noexcept;
    void FindText(const QString& Needle, bool MatchCase, bool Backward);
    void SayNotFound(const QString& Needle);

    std::unique_ptr<Ui::TfrmMain> fUi;
    qsizetype fMemoCapacity = kMemoCapacity;
    bool fPlaced = false;
};

} // namespace vortelle
