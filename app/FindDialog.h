#pragma once

// The small find dialog of the main window: the text to find, match case,
// whole word, regular expression and direction. It stays open beside the log; Find Next asks the
// window to find.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vortelle {

class TFindDialog : public QDialog {
    Q_OBJECT

public:
    explicit TFindDialog(QWidget* Parent);

    QString Needle() const;
    bool MatchCase() const;
    bool WholeWord() const;
    bool Regex() const;
    bool Backward() const;
    // Shows the dialog with the text to find selected.
    void Open();

    QLineEdit* edtFind = nullptr;
    QCheckBox* chkMatchCase = nullptr;
    QCheckBox* chkWholeWord = nullptr;
    QCheckBox* chkRegex = nullptr;
    QRadioButton* rbUp = nullptr;
    QRadioButton* rbDown = nullptr;
    QPushButton* btnFindNext = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // Find Next was pressed.
    void FindNext();
    // Cancel was pressed or the dialog closed: a running search stops.
    void Cancelled();

protected:
    void reject() override;
};

} // namespace vortelle
