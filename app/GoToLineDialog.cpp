/*
 * Asks for a line number and emits it once it lies between 1 and fMost. Line is the one place that
 * decides whether the text is acceptable; the button's state and the click both go by it. SetLines
 * moves the limit and may be called while the dialog is open.
 */
#include "app/GoToLineDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace vortelle {

TGoToLineDialog::TGoToLineDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("dlgGoToLine"));
    setWindowTitle(QStringLiteral("Go to Line"));
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblLine = new QLabel(this);
    lblLine->setObjectName(QStringLiteral("lblLine"));
    edtLine = new QLineEdit(this);
    edtLine->setObjectName(QStringLiteral("edtLine"));
    // Digits only; the range is checked as they are typed.
    edtLine->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,20}")), this));
    lblLine->setBuddy(edtLine);
    btnGoTo = new QPushButton(QStringLiteral("&Go To"), this);
    btnGoTo->setObjectName(QStringLiteral("btnGoTo"));
    btnGoTo->setDefault(true);
    btnGoTo->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* const grid = new QGridLayout(this);
    grid->addWidget(lblLine, 0, 0, 1, 2);
    grid->addWidget(edtLine, 1, 0, 1, 2);
    grid->addWidget(btnGoTo, 2, 0);
    grid->addWidget(btnCancel, 2, 1);

    connect(edtLine, &QLineEdit::textChanged, this,
            [this] { btnGoTo->setEnabled(Line().has_value()); });
    connect(btnGoTo, &QPushButton::clicked, this, [this] {
        // The number is read once and kept, so what is sent is what was checked. The dialog closes
        // before GoToLine goes out.
        if (const std::optional<std::uint64_t> line = Line()) {
            accept();
            emit GoToLine(*line);
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &TGoToLineDialog::reject);
    // Sets the label's first text and a limit of 1 until the owner gives the real one.
    SetLines(std::nullopt, 1);
}

// A known Count wins over Most: with 500 and 9000 the label says "1 to 500" and 501 is refused,
// while with no Count 501 is accepted and the label names no range.
void TGoToLineDialog::SetLines(std::optional<std::uint64_t> Count, std::uint64_t Most) {
    fMost = Count.value_or(Most);
    lblLine->setText(Count ? QStringLiteral("&Line number (1 to %1):").arg(*Count)
                           : QStringLiteral("&Line number:"));
    // The text has not changed, but the new limit may make it valid or invalid.
    btnGoTo->setEnabled(Line().has_value());
}

std::optional<std::uint64_t> TGoToLineDialog::Line() const {
    bool ok = false;
    // Twenty digits can still exceed 64 bits: 99999999999999999999 passes the validator, but the
    // conversion clears ok. Empty text fails the same way.
    const qulonglong line = edtLine->text().toULongLong(&ok);
    if (!ok || line < 1 || line > fMost) {
        return std::nullopt;
    }
    return line;
}

void TGoToLineDialog::Open() {
    show();
    raise();
    activateWindow();
    edtLine->setFocus();
    edtLine->selectAll();
}

} // namespace vortelle
