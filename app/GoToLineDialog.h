#pragma once

// The small Go to Line dialog of the main window (Ctrl+G): a line number,
// refused unless it names a line of the log. Go To asks the window to go
// there and closes the dialog.

#include <QDialog>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vortelle {

class TGoToLineDialog : public QDialog {
    Q_OBJECT

public:
    explicit TGoToLineDialog(QWidget* Parent);

    // The lines of the log: Count when known ("1 to Count" is shown), else
    // at most Most (no range is shown).
    void SetLines(std::optional<std::uint64_t> Count, std::uint64_t Most);
    // The line typed, when it is one of the log's.
    std::optional<std::uint64_t> Line() const;
    // Shows the dialog with the line number selected.
    void Open();

    QLabel* lblLine = nullptr;
    QLineEdit* edtLine = nullptr;
    QPushButton* btnGoTo = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // Go To was pressed with a line of the log.
    void GoToLine(std::uint64_t Line);

private:
    std::uint64_t fMost = 1;
};

} // namespace vortelle
