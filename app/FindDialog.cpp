/*
 * Builds the find dialog and hands its state to the window through plain getters. The dialog does
 * no searching itself: a click on Find Next emits FindNext, and the receiver is expected to read
 * Needle and the options from the widgets at that moment. Cancel goes through reject, which emits
 * Cancelled and then hides the dialog. The object can be shown again with Open, and the text and
 * options are still there.
 */
#include "app/FindDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vortelle {

TFindDialog::TFindDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("dlgFind"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* const label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    label->setBuddy(edtFind);
    chkMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    chkWholeWord = new QCheckBox(QStringLiteral("&Whole word"), this);
    chkWholeWord->setObjectName(QStringLiteral("chkWholeWord"));
    chkRegex = new QCheckBox(QStringLiteral("Regular e&xpression"), this);
    chkRegex->setObjectName(QStringLiteral("chkRegex"));
    auto* const direction = new QGroupBox(QStringLiteral("Direction"), this);
    // Both buttons have the group box as parent, which makes them exclude each other. Backward
    // therefore needs to look at rbUp alone.
    rbUp = new QRadioButton(QStringLiteral("&Up"), direction);
    rbUp->setObjectName(QStringLiteral("rbUp"));
    rbDown = new QRadioButton(QStringLiteral("&Down"), direction);
    rbDown->setObjectName(QStringLiteral("rbDown"));
    rbDown->setChecked(true);
    auto* const directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(rbUp);
    directionLayout->addWidget(rbDown);
    btnFindNext = new QPushButton(QStringLiteral("&Find Next"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    btnFindNext->setDefault(true);
    // The field starts empty and textChanged comes only with a change, so the first state is set
    // by hand.
    btnFindNext->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* const grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(edtFind, 0, 1, 1, 2);
    grid->addWidget(btnFindNext, 0, 3);
    auto* const options = new QVBoxLayout;
    options->addWidget(chkMatchCase);
    options->addWidget(chkWholeWord);
    options->addWidget(chkRegex);
    grid->addLayout(options, 1, 0, 1, 2);
    grid->addWidget(direction, 1, 2, Qt::AlignTop);
    grid->addWidget(btnCancel, 1, 3, Qt::AlignTop);

    connect(edtFind, &QLineEdit::textChanged, this,
            [this](const QString& Text) { btnFindNext->setEnabled(!Text.isEmpty()); });
    connect(btnFindNext, &QPushButton::clicked, this, [this] {
        // An empty needle is held back here too, whatever the button's state.
        if (!Needle().isEmpty()) {
            emit FindNext();
        }
    });
    // Cancel takes the same way as Esc and the window's close button, as QDialog sends those to
    // reject as well.
    connect(btnCancel, &QPushButton::clicked, this, &TFindDialog::reject);
}

QString TFindDialog::Needle() const {
    return edtFind->text();
}

bool TFindDialog::MatchCase() const {
    return chkMatchCase->isChecked();
}

bool TFindDialog::WholeWord() const {
    return chkWholeWord->isChecked();
}

bool TFindDialog::Regex() const {
    return chkRegex->isChecked();
}

bool TFindDialog::Backward() const {
    return rbUp->isChecked();
}

// Works for a hidden dialog and for one already open behind the window: show does nothing to a
// visible dialog, so raise and activateWindow bring it forward. Selecting the old text lets typing
// replace it.
void TFindDialog::Open() {
    show();
    raise();
    activateWindow();
    edtFind->setFocus();
    edtFind->selectAll();
}

// Cancelled goes out before the base class hides the dialog, so directly connected slots run while
// it is still visible.
void TFindDialog::reject() {
    emit Cancelled();
    QDialog::reject();
}

} // namespace vortelle
