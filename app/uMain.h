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
    // Reads, decrypts and shows the log FileName. Throws the open, read,
    // decryption and capacity errors and std::bad_alloc; the memo is left
    // cleared on every failure.
    void LoadFile(const QString& FileName);

    qsizetype MemoCapacity() const noexcept { return fMemoCapacity; }
    // Test seam: a smaller capacity shows "Text exceeds memo capacity"
    // without a huge log.
    void SetMemoCapacity(qsizetype Capacity) noexcept { fMemoCapacity = Capacity; }

    // The form's controls, owned by the form.
    QPushButton* btnView = nullptr;
    QPlainTextEdit* memLog = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    std::unique_ptr<Ui::TfrmMain> fUi;
    qsizetype fMemoCapacity = kMemoCapacity;
    bool fPlaced = false;
};

} // namespace vortelle
