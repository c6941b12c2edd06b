#pragma once

// The main window's small modeless dialogs (find, filter, go to line), each
// built from its design (view/DialogDesigns): a labelled text box, options, a
// default button that takes the text, and Cancel (QDialog::rejected, as
// closing the dialog).

#include "view/DialogDesigns.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

class QLabel;
class QSpinBox;

namespace vortelle {

class TTextDialog final : public QDialog {
    Q_OBJECT

public:
    // Acceptable: the texts the default button takes (else it is disabled).
    TTextDialog(
        QWidget* Parent, const TDialogDesign& Design,
        std::function<bool(const QString&)> Acceptable = [](const QString& Entered) {
            return !Entered.isEmpty();
        });

    QString Text() const { return fEdit->text(); }
    // Whether the check box or radio button named Name is checked.
    bool Checked(std::u16string_view Name) const;
    // What the find or the filter dialog asks for.
    TFindWhat What() const;
    // The number field's value (0 without one).
    int Number() const;
    // Shows Label over the text box and judges the text again (a new label
    // tells of a change in what the default button takes).
    void SetLabel(const QString& Label);
    // Shows, raises and activates the dialog with its text selected.
    void Open();

signals:
    // The default button was pressed with a text it takes.
    void Taken();

private:
    // Enables the default button while it takes the text.
    void Judge() { fDefault->setEnabled(Takes()); }
    bool Takes() const {
        return fAcceptable(Text()) ||
               (!fEmptyWith.empty() && Text().isEmpty() && Checked(fEmptyWith));
    }

    QLabel* fLabel = nullptr;
    QLineEdit* fEdit = nullptr;
    QPushButton* fDefault = nullptr;
    QSpinBox* fNumber = nullptr;
    std::function<bool(const QString&)> fAcceptable;
    std::u16string_view fEmptyWith;
};

} // namespace vortelle
