/*
 * Builds the filter dialog, keeps OK in step with the text field and turns the widgets' state into
 * a filter description on request. FilterAsked carries no data: its receiver calls What and
 * Invert, which read the widgets at that moment. This works after the dialog has closed, because
 * accept only hides it.
 */
#include "app/FilterDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vortelle {

TFilterDialog::TFilterDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("dlgFilter"));
    setWindowTitle(QStringLiteral("Filter"));
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* const label = new QLabel(QStringLiteral("Show &lines with:"), this);
    edtFilter = new QLineEdit(this);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    label->setBuddy(edtFilter);
    chkMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    chkWholeWord = new QCheckBox(QStringLiteral("&Whole word"), this);
    chkWholeWord->setObjectName(QStringLiteral("chkWholeWord"));
    chkRegex = new QCheckBox(QStringLiteral("Regular e&xpression"), this);
    chkRegex->setObjectName(QStringLiteral("chkRegex"));
    chkInvert = new QCheckBox(QStringLiteral("Lines that do &not match"), this);
    chkInvert->setObjectName(QStringLiteral("chkInvert"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // The field starts empty and textChanged has not fired yet, so OK has to be disabled here.
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* const grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(edtFilter, 0, 1);
    grid->addWidget(btnOK, 0, 2);
    auto* const options = new QVBoxLayout;
    options->addWidget(chkMatchCase);
    options->addWidget(chkWholeWord);
    options->addWidget(chkRegex);
    options->addWidget(chkInvert);
    // Row 1, column 0, one row high and two columns wide: the boxes stand below label and field,
    // with Cancel beside them.
    grid->addLayout(options, 1, 0, 1, 2);
    grid->addWidget(btnCancel, 1, 2, Qt::AlignTop);
    edtFilter->setMinimumWidth(220);

    // textChanged also fires when code sets the text, so OK stays right for a field filled from
    // outside.
    connect(edtFilter, &QLineEdit::textChanged, this,
            [this](const QString& Text) { btnOK->setEnabled(!Text.isEmpty()); });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (!edtFilter->text().isEmpty()) {
            // Closed first, so that the dialog is already hidden when the receiver of FilterAsked
            // starts its work.
            accept();
            emit FilterAsked();
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &TFilterDialog::reject);
}

TFindWhat TFilterDialog::What() const {
    return {edtFilter->text().toStdU16String(), chkMatchCase->isChecked(),
            chkWholeWord->isChecked(), chkRegex->isChecked()};
}

bool TFilterDialog::Invert() const {
    return chkInvert->isChecked();
}

// Also serves a dialog that is already open, which raise and activateWindow bring to the front.
// Selecting the old text lets typing replace it.
void TFilterDialog::Open() {
    show();
    raise();
    activateWindow();
    edtFilter->setFocus();
    edtFilter->selectAll();
}

} // namespace vortelle
