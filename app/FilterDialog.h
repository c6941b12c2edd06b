#pragma once

// The small Filter dialog of the main window (Ctrl+L): the text to filter
// by, match case, whole word, regular expression, and whether the lines
// kept are those that do not match. OK asks the window to filter and closes
// the dialog.

#include "logcore/TextMatcher.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vortelle {

class TFilterDialog : public QDialog {
    Q_OBJECT

public:
    explicit TFilterDialog(QWidget* Parent);

    // What the lines kept must hold, and whether they are those that do not.
    TFindWhat What() const;
    bool Invert() const;
    // Shows the dialog with the text selected.
    void Open();

    QLineEdit* edtFilter = nullptr;
    QCheckBox* chkMatchCase = nullptr;
    QCheckBox* chkWholeWord = nullptr;
    QCheckBox* chkRegex = nullptr;
    QCheckBox* chkInvert = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // OK was pressed with a text to filter by.
    void FilterAsked();
};

} // namespace vortelle
