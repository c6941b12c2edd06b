#pragma once

// The main window's small modeless dialogs (find, filter, go to line), each
// built from a description: a labelled text box, options, a default button
// that takes the text, and Cancel (QDialog::rejected, as closing the dialog).

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <functional>
#include <vector>

class QLabel;

namespace vortelle {

// A control's object name and its text.
struct TNamedText {
    QString Name{}, Text{};
};

struct TTextDialogParts {
    // The dialog's object name and title; the label's name and text.
    TNamedText Dialog{}, Label{};
    QString EditName{};
    TNamedText Default{};
    // The check boxes, top down. Without any, the label, the text box and the
    // buttons are stacked; else the options are below the text box and the
    // buttons at the right.
    std::vector<TNamedText> Checks{};
    // A "Direction" group of "&Up" (rbUp) and "&Down" (rbDown, checked).
    bool Direction = false;
    int EditMinWidth = 0;
    // What may be typed (an empty pattern allows anything).
    QRegularExpression Allowed{};
    // The texts the default button takes, and whether it closes the dialog
    // before it says so.
    std::function<bool(const QString&)> Acceptable = [](const QString& Entered) {
        return !Entered.isEmpty();
    };
    bool DefaultCloses = true;
};

class TTextDialog final : public QDialog {
    Q_OBJECT

public:
    TTextDialog(QWidget* Parent, TTextDialogParts Parts);

    QString Text() const { return fEdit->text(); }
    // Whether the check box or radio button named Name is checked.
    bool Checked(const QString& Name) const;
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
    void Judge() { fDefault->setEnabled(fAcceptable(Text())); }

    QLabel* fLabel = nullptr;
    QLineEdit* fEdit = nullptr;
    QPushButton* fDefault = nullptr;
    std::function<bool(const QString&)> fAcceptable;
};

} // namespace vortelle
