#include "app/TextDialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace vortelle {

TTextDialog::TTextDialog(QWidget* Parent, TTextDialogParts Parts)
    : QDialog(Parent), fAcceptable(std::move(Parts.Acceptable)) {
    setObjectName(Parts.Dialog.Name);
    setWindowTitle(Parts.Dialog.Text);
    const auto named = [](auto* Widget, const QString& Name) {
        Widget->setObjectName(Name);
        return Widget;
    };

    // Made in the order Tab goes through them.
    fLabel = named(new QLabel(Parts.Label.Text, this), Parts.Label.Name);
    fEdit = named(new QLineEdit(this), Parts.EditName);
    fEdit->setMinimumWidth(Parts.EditMinWidth);
    fEdit->setValidator(new QRegularExpressionValidator(Parts.Allowed, this));
    fLabel->setBuddy(fEdit);
    auto* const options = Parts.Checks.empty() ? nullptr : new QVBoxLayout;
    for (const TNamedText& check : Parts.Checks) {
        options->addWidget(named(new QCheckBox(check.Text, this), check.Name));
    }
    QGroupBox* direction = nullptr;
    if (Parts.Direction) {
        direction = new QGroupBox(QStringLiteral("Direction"), this);
        auto* const directions = new QHBoxLayout(direction);
        directions->addWidget(
            named(new QRadioButton(QStringLiteral("&Up"), direction), QStringLiteral("rbUp")));
        auto* const down =
            named(new QRadioButton(QStringLiteral("&Down"), direction), QStringLiteral("rbDown"));
        down->setChecked(true);
        directions->addWidget(down);
    }
    fDefault = named(new QPushButton(Parts.Default.Text, this), Parts.Default.Name);
    fDefault->setDefault(true);
    auto* const cancel =
        named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("btnCancel"));

    auto* const grid = new QGridLayout(this);
    if (options == nullptr) {
        grid->addWidget(fLabel, 0, 0, 1, 2);
        grid->addWidget(fEdit, 1, 0, 1, 2);
        grid->addWidget(fDefault, 2, 0);
        grid->addWidget(cancel, 2, 1);
    } else {
        // The direction group takes a column of its own before the buttons.
        const int buttons = direction != nullptr ? 3 : 2;
        grid->addWidget(fLabel, 0, 0);
        grid->addWidget(fEdit, 0, 1, 1, buttons - 1);
        grid->addWidget(fDefault, 0, buttons);
        grid->addLayout(options, 1, 0, 1, 2);
        if (direction != nullptr) {
            grid->addWidget(direction, 1, 2, Qt::AlignTop);
        }
        grid->addWidget(cancel, 1, buttons, Qt::AlignTop);
    }

    Judge();
    connect(fEdit, &QLineEdit::textChanged, this, &TTextDialog::Judge);
    connect(fDefault, &QPushButton::clicked, this, [this, closes = Parts.DefaultCloses] {
        if (fAcceptable(Text())) {
            if (closes) {
                accept();
            }
            emit Taken();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &TTextDialog::reject);
}

bool TTextDialog::Checked(const QString& Name) const {
    const auto* const button = findChild<const QAbstractButton*>(Name);
    return button != nullptr && button->isChecked();
}

void TTextDialog::SetLabel(const QString& Label) {
    fLabel->setText(Label);
    Judge();
}

void TTextDialog::Open() {
    show();
    raise();
    activateWindow();
    fEdit->setFocus();
    fEdit->selectAll();
}

} // namespace vortelle
