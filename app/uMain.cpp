#include "app/uMain.h"

#include "app/Application.h"
#include "app/LogText.h"
#include "sysutil/CodePage.h"
#include "sysutil/SystemUtils.h"
#include "ui_uMain.h"

#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

namespace vortelle {

TfrmMain::TfrmMain(QWidget* Parent) : QWidget(Parent), fUi(std::make_unique<Ui::TfrmMain>()) {
    fUi->setupUi(this);
    btnView = fUi->btnView;
    memLog = fUi->memLog;

    // Fixed single border with the system menu and the close button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(794, 771);
    // The form is designed in 11-pixel Tahoma; fontconfig substitutes a metric
    // match where Tahoma is not installed.
    QFont formFont = font();
    formFont.setPixelSize(11);
    setFont(formFont);
    setWindowIcon(QIcon(QStringLiteral(":/icons/vortelle.png")));

    connect(btnView, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { btnViewClick(); }); });
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate() {
    const Text version =
        GetFileVersionText(QCoreApplication::applicationFilePath().toStdU16String());
    setWindowTitle(windowTitle() + QStringLiteral(" (") + QString::fromStdU16String(version) +
                   QStringLiteral(")"));
}

void TfrmMain::showEvent(QShowEvent* Event) {
    if (!fPlaced) {
        fPlaced = true;
        if (const QScreen* const place = screen()) {
            setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                            place->availableGeometry()));
        }
    }
    QWidget::showEvent(Event);
}

void TfrmMain::btnViewClick() {
    memLog->clear();
    QString fileName;
    {
        QFileDialog dialog(nullptr, QStringLiteral("What file do you want to view?"),
                           QDir::currentPath(), QStringLiteral("Log Files (*.log)"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // The filter list shows the description "Log Files" alone.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return;
        }
        fileName = dialog.selectedFiles().constFirst();
    }
    LoadFile(fileName);
}

void TfrmMain::LoadFile(const QString& FileName) {
    try {
        const QString text = ReadLogText(FileName, AnsiCodePage(), fMemoCapacity);
        if (memLog->toPlainText() != text) {
            memLog->setPlainText(text);
        }
    } catch (...) {
        memLog->clear();
        throw;
    }
}

} // namespace vortelle
