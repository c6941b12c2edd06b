/*
 * The constructor builds the widgets a design asks for, names them after it and lays them out in
 * one of two grids. From then on a change of the text, or of the check box that lets an empty text
 * through, runs Judge, which enables or disables the default button. A click on that button ends
 * in Taken, after which the owner reads the answers back. Options are looked up by object name, so
 * the design's names are the link between building and reading.
 */
#include "app/TextDialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace vortelle {

namespace {

QString Shown(std::u16string_view Text) {
    return QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
}

} // namespace

// Design is read only during construction, but fEmptyWith still views its characters, which must
// therefore outlive the dialog.
TTextDialog::TTextDialog(QWidget* Parent, const TDialogDesign& Design,
                         std::function<bool(const QString&)> Acceptable)
    : QDialog(Parent), fAcceptable(std::move(Acceptable)), fEmptyWith(Design.EmptyWith) {
    setObjectName(Shown(Design.Dialog.Name));
    setWindowTitle(Shown(Design.Dialog.Text));
    const auto named = [](auto* Widget, std::u16string_view Name) {
        Widget->setObjectName(Shown(Name));
        return Widget;
    };

    // Made in the order Tab goes through them.
    fLabel = named(new QLabel(Shown(Design.Label.Text), this), Design.Label.Name);
    fEdit = named(new QLineEdit(this), Design.EditName);
    fEdit->setMinimumWidth(Design.EditMinWidth);
    // The pattern also matches an empty box, so it can be cleared; whether that is taken is up to
    // Takes.
    if (Design.DigitsOnly) {
        // Digits only; a range is judged as they are typed.
        fEdit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,20}")), this));
    }
    fLabel->setBuddy(fEdit);
    // Stays null when there is neither a check box nor a number, which also picks the plain grid
    // below.
    auto* const options =
        Design.Checks.empty() && Design.Number.Name.empty() ? nullptr : new QVBoxLayout;
    for (const TNamedText& check : Design.Checks) {
        auto* const box = named(new QCheckBox(Shown(check.Text), this), check.Name);
        options->addWidget(box);
        // Ticking this box changes the verdict on an empty text without any textChanged, so it has
        // to call Judge itself.
        if (check.Name == Design.EmptyWith) {
            connect(box, &QCheckBox::toggled, this, &TTextDialog::Judge);
        }
    }
    if (!Design.Number.Name.empty()) {
        auto* const row = new QHBoxLayout;
        auto* const label =
            named(new QLabel(Shown(Design.Number.Label.Text), this), Design.Number.Label.Name);
        fNumber = named(new QSpinBox(this), Design.Number.Name);
        // The range goes first because a new spin box clamps to 0 to 99: a Least of -5 set before
        // it would become 0.
        fNumber->setRange(Design.Number.Least, Design.Number.Most);
        fNumber->setValue(Design.Number.Least);
        label->setBuddy(fNumber);
        row->addWidget(label);
        row->addWidget(fNumber);
        row->addStretch();
        options->addLayout(row);
    }
    QGroupBox* direction = nullptr;
    if (Design.Direction) {
        direction = new QGroupBox(Shown(kDirectionTitle), this);
        // Both radio buttons have the group box as parent, which makes them exclude each other.
        auto* const directions = new QHBoxLayout(direction);
        directions->addWidget(
            named(new QRadioButton(Shown(kUpButton.Text), direction), kUpButton.Name));
        auto* const down =
            named(new QRadioButton(Shown(kDownButton.Text), direction), kDownButton.Name);
        down->setChecked(true);
        directions->addWidget(down);
    }
    fDefault = named(new QPushButton(Shown(Design.Default.Text), this), Design.Default.Name);
    fDefault->setDefault(true);
    auto* const cancel =
        named(new QPushButton(Shown(kCancelButton.Text), this), kCancelButton.Name);

    auto* const grid = new QGridLayout(this);
    if (options == nullptr) {
        grid->addWidget(fLabel, 0, 0, 1, 2);
        grid->addWidget(fEdit, 1, 0, 1, 2);
        grid->addWidget(fDefault, 2, 0);
        grid->addWidget(cancel, 2, 1);
    } else {
        // The direction group takes a column of its own before the buttons.
        const int buttons = direction != nullptr ? 3 : 2;
        // With a direction group the buttons stand in column 3 and the text box spans columns 1
        // and 2; without one they stand in column 2 and it fills column 1 alone.
        grid->addWidget(fLabel, 0, 0);
        grid->addWidget(fEdit, 0, 1, 1, buttons - 1);
        grid->addWidget(fDefault, 0, buttons);
        grid->addLayout(options, 1, 0, 1, 2);
        if (direction != nullptr) {
            grid->addWidget(direction, 1, 2, Qt::AlignTop);
        }
        grid->addWidget(cancel, 1, buttons, Qt::AlignTop);
    }

    // Sets the button's first state, as textChanged comes only with a later edit. It needs fEdit
    // and fDefault, so it cannot run earlier.
    Judge();
    connect(fEdit, &QLineEdit::textChanged, this, &TTextDialog::Judge);
    connect(fDefault, &QPushButton::clicked, this, [this, closes = Design.DefaultCloses] {
        if (Takes()) {
            // The dialog is closed before Taken goes out, so slots connected directly run with it
            // already hidden; otherwise it stays open for another press.
            if (closes) {
                accept();
            }
            emit Taken();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &TTextDialog::reject);
}

// The search goes down through nested widgets, so it reaches the radio buttons in the group box. A
// name the design has no button for reads as unchecked.
bool TTextDialog::Checked(std::u16string_view Name) const {
    const auto* const button = findChild<const QAbstractButton*>(Shown(Name));
    return button != nullptr && button->isChecked();
}

TFindWhat TTextDialog::What() const {
    return WhatAsked(Text().toStdU16String(),
                     [this](std::u16string_view Name) { return Checked(Name); });
}

int TTextDialog::Number() const {
    return fNumber != nullptr ? fNumber->value() : 0;
}

void TTextDialog::SetLabel(const QString& Label) {
    fLabel->setText(Label);
    Judge();
}

// Also serves a dialog that is already open: show changes nothing then, and the rest brings it
// forward, ready for typing over the old text.
void TTextDialog::Open() {
    show();
    raise();
    activateWindow();
    fEdit->setFocus();
    fEdit->selectAll();
}

} // namespace vortelle
