#include "app/uMain.h"

#include "app/Application.h"
#include "app/Badge.h"
#include "app/FilterView.h"
#include "app/LargeLogView.h"
#include "app/NativePath.h"
#include "app/TextDialog.h"
#include "app/WidgetText.h"
#include "app/WipedMimeData.h"
#include "logcore/RegexMatcher.h"
#include "sysutil/File.h"
#include "sysutil/SystemUtils.h"
#include "ui_uMain.h"
#include "view/DialogPlacement.h"
#include "view/ViewTexts.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <vector>

namespace vortelle {

namespace {

// The options of the find and the filter dialogs, and what either asks for.
std::vector<TNamedText> MatchChecks() {
    return {{QStringLiteral("chkMatchCase"), QStringLiteral("Match &case")},
            {QStringLiteral("chkWholeWord"), QStringLiteral("&Whole word")},
            {QStringLiteral("chkRegex"), QStringLiteral("Regular e&xpression")}};
}

TFindWhat WhatIn(const TTextDialog& Dialog) {
    return {Dialog.Text().toStdU16String(), Dialog.Checked(QStringLiteral("chkMatchCase")),
            Dialog.Checked(QStringLiteral("chkWholeWord")),
            Dialog.Checked(QStringLiteral("chkRegex"))};
}

} // namespace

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

    // The large-log view takes the memo's place, rectangle and font.
    lvwLog = new TLargeLogView(this);
    lvwLog->setObjectName(QStringLiteral("lvwLog"));
    lvwLog->setGeometry(memLog->geometry());
    lvwLog->setFrameShape(memLog->frameShape());
    lvwLog->setFrameShadow(memLog->frameShadow());
    lvwLog->hide();
    setTabOrder(memLog, lvwLog);

    // The filtered view takes the same place while a filter is shown.
    fvwFilter = new TFilterView(this);
    fvwFilter->setObjectName(QStringLiteral("fvwFilter"));
    fvwFilter->setGeometry(memLog->geometry());
    fvwFilter->setFrameShape(memLog->frameShape());
    fvwFilter->setFrameShadow(memLog->frameShadow());
    fvwFilter->setFont(memLog->font());
    fvwFilter->hide();
    setTabOrder(lvwLog, fvwFilter);

    // The notice is painted like the large view's progress badge, over the
    // text area's lower right corner; clicks go through it to the text.
    lblNotice = new QLabel(this);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setTextFormat(Qt::PlainText);
    lblNotice->setAutoFillBackground(true);
    lblNotice->setBackgroundRole(QPalette::ToolTipBase);
    lblNotice->setForegroundRole(QPalette::ToolTipText);
    lblNotice->setFrameShape(QFrame::Box);
    lblNotice->setMargin(3);
    lblNotice->setIndent(4);
    lblNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblNotice->hide();
    lblFind = MakeBadgeLabel(this, QStringLiteral("lblFind"));
    fModel = std::make_unique<TMainWindowModel>(
        static_cast<TMainWindowHost&>(*this), lvwLog->Model(), fvwFilter->Model(),
        [](const TFindWhat& What) {
            return std::shared_ptr<const TTextMatcher>(MakeTextMatcher(What));
        },
        TMemoLimits{kMemoCapacity, kMemoLineCount, kMemoLineLimit});
    fMemoCountPoll = new QTimer(this);
    fMemoCountPoll->setInterval(TBackgroundWork::kPollMs);
    connect(fMemoCountPoll, &QTimer::timeout, this, [this] { fModel->PollMemoCount(); });
    // A new text in the memo (a View, a clear, an edit) ends its last find.
    connect(memLog, &QPlainTextEdit::textChanged, this, [this] { fModel->MemoTextChanged(); });
    const auto sayNotFound = [this](bool Found, const QString& Needle) {
        if (!Found) {
            SayNotFound(Needle.toStdU16String());
        }
    };
    connect(lvwLog, &TLargeLogView::FindFinished, this,
            [this, sayNotFound](bool Found, const QString& Needle) {
                if (const auto span = lvwLog->Model().CaretRowSpan(); Found && span) {
                    KeepFindDialogClear(*lvwLog->viewport(), static_cast<int>(span->first),
                                        static_cast<int>(span->second));
                }
                sayNotFound(Found, Needle);
            });
    connect(fvwFilter, &TFilterView::FindFinished, this,
            [this, sayNotFound](bool Found, const QString& Needle) {
                if (const auto span = fvwFilter->Model().CurrentRowSpan(); Found && span) {
                    KeepFindDialogClear(*fvwFilter->viewport(), span->first, span->second);
                }
                sayNotFound(Found, Needle);
            });
    // A change of the log on disk, seen by either view, is one routing.
    connect(lvwLog, &TLargeLogView::FileChanged, this, [this](const QString& FileName) {
        RunGuarded([&] { fModel->LogChanged(FileName.toStdString()); });
    });
    connect(fvwFilter, &TFilterView::FileChanged, this,
            [this] { RunGuarded([&] { fModel->LogChanged(fModel->FileNameShown()); }); });
    connect(lvwLog, &TLargeLogView::BlocksRepeated, this,
            [this] { fModel->RepeatedBlocksFound(); });
    connect(lvwLog, &TLargeLogView::Indexed, this, [this] { UpdateGoToLineRange(); });
    connect(fvwFilter, &TFilterView::LeaveAsked, this,
            [this] { RunGuarded([this] { LeaveFilter(); }); });
    connect(fvwFilter, &TFilterView::LineChosen, this,
            [this](std::uint64_t Line) { RunGuarded([&] { LeaveFilter(Line); }); });

    const auto shortcut = [this](const QList<QKeySequence>& Keys, auto Action) {
        auto* const key = new QShortcut(this);
        key->setKeys(Keys);
        key->setContext(Qt::ApplicationShortcut);
        connect(key, &QShortcut::activated, this,
                [this, Action] { RunGuarded([&] { Action(); }); });
    };
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_L)}, [this] { ShowFilter(); });
    shortcut({QKeySequence(Qt::Key_F5)}, [this] { ShowWithNamedPassphrase(); });
    // The find keys work in the find dialog as well. Ctrl+G, which some
    // desktops bind to find next too, is Go to Line's.
    const QKeySequence goToLineKey(Qt::CTRL | Qt::Key_G);
    QList<QKeySequence> nextKeys = QKeySequence::keyBindings(QKeySequence::FindNext);
    nextKeys.removeAll(goToLineKey);
    shortcut(QKeySequence::keyBindings(QKeySequence::Find), [this] { ShowFind(); });
    shortcut(nextKeys, [this] { FindAgain(false); });
    shortcut(QKeySequence::keyBindings(QKeySequence::FindPrevious), [this] { FindAgain(true); });
    shortcut({goToLineKey}, [this] { ShowGoToLine(); });

    connect(btnView, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { btnViewClick(); }); });
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // The selection of the log shown is not served on after the window.
    GiveUpPrimarySelection();
}

void TfrmMain::FormCreate() {
    const Text version = GetFileVersionText(
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    setWindowTitle(windowTitle() + QStringLiteral(" (") + QString::fromStdU16String(version) +
                   QStringLiteral(")"));
}

QString TfrmMain::NotTextNotice() {
    return QString::fromStdU16String(vortelle::NotTextNotice());
}

QString TfrmMain::ReadsWithNotice(const QString& Name) {
    return QString::fromStdU16String(vortelle::ReadsWithNotice(Name.toStdU16String()));
}

QString TfrmMain::DecryptedWithNotice(const QString& Name) {
    return QString::fromStdU16String(vortelle::DecryptedWithNotice(Name.toStdU16String()));
}

QString TfrmMain::NotFoundMessage(const QString& Needle) {
    return QString::fromStdU16String(vortelle::NotFoundMessage(Needle.toStdU16String()));
}

QString TfrmMain::ChangedMessage(const QString& FileName) {
    return QString::fromStdU16String(vortelle::ChangedMessage(FileName.toStdU16String()));
}

void TfrmMain::showEvent(QShowEvent* Event) {
    if (!fPlaced) {
        fPlaced = true;
        PlaceOnScreen();
    }
    QWidget::showEvent(Event);
}

void TfrmMain::PlaceOnScreen() {
    const QScreen* const place = screen();
    if (place == nullptr) {
        return;
    }
    // move() places the frame, title bar included. Before the window manager
    // has framed the window its frame is not known yet; centring the client
    // area alone then is off by half a title bar, but the clamp still holds.
    const QRect available = place->availableGeometry();
    const QSize frame = size() + (frameGeometry().size() - geometry().size());
    const QRect centred = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frame, available);
    // A window larger than the screen keeps its top-left corner (title bar,
    // system menu, View) on screen.
    const int left = std::max(available.left(), centred.left());
    const int top = std::max(available.top(), centred.top());
    move(left, top);
}

void TfrmMain::btnViewClick() {
    // A new View ends whatever the last one still does in the background.
    fModel->Clear();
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
    fModel->Load(NativePath(FileName));
}

void TfrmMain::LoadFileWith(const QString& FileName, const std::string& PassphraseName) {
    fModel->Load(NativePath(FileName), &PassphraseName);
}

// ---- The memo and the panes ------------------------------------------------------------

void TfrmMain::ClearMemo() {
    memLog->clear();
}

void TfrmMain::SetMemoText(std::u16string_view Shown) {
    // The text becomes a QString only for the memo.
    QString shown = QString::fromUtf16(Shown.data(), static_cast<qsizetype>(Shown.size()));
    const TTextWiper wiper(shown);
    if (memLog->document()->isEmpty()) {
        if (!shown.isEmpty()) {
            memLog->setPlainText(shown);
        }
        return;
    }
    QString before = memLog->toPlainText();
    const TTextWiper beforeWiper(before);
    if (before != shown) {
        memLog->setPlainText(shown);
    }
}

TWiped<std::u16string> TfrmMain::MemoText() const {
    QString shown = memLog->toPlainText();
    const TTextWiper wiper(shown);
    return TWiped<std::u16string>(shown.toStdU16String());
}

std::pair<std::size_t, std::size_t> TfrmMain::MemoSelection() const {
    const QTextCursor cursor = memLog->textCursor();
    return {static_cast<std::size_t>(cursor.selectionStart()),
            static_cast<std::size_t>(cursor.selectionEnd())};
}

void TfrmMain::SelectInMemo(std::size_t First, std::size_t Last) {
    QTextCursor cursor = memLog->textCursor();
    cursor.setPosition(static_cast<int>(First));
    cursor.setPosition(static_cast<int>(Last), QTextCursor::KeepAnchor);
    memLog->setTextCursor(cursor);
    memLog->ensureCursorVisible();
    const QRect end = memLog->cursorRect();
    cursor.setPosition(static_cast<int>(First));
    const QRect start = memLog->cursorRect(cursor);
    KeepFindDialogClear(*memLog->viewport(), std::min(start.top(), end.top()),
                        std::max(start.bottom(), end.bottom()) + 1);
}

void TfrmMain::KeepFindDialogClear(const QWidget& Area, int Top, int Bottom) {
    if (dlgFind == nullptr || !dlgFind->isVisible() || dlgFind->screen() == nullptr) {
        return;
    }
    const QPoint origin = Area.mapToGlobal(QPoint(0, 0));
    const TBox match{origin.x(), origin.y() + std::max(0, Top), origin.x() + Area.width(),
                     origin.y() + std::min(Area.height(), Bottom)};
    const QRect frame = dlgFind->frameGeometry();
    const QRect screen = dlgFind->screen()->availableGeometry();
    if (const std::optional<TBox> clear =
            DialogClearOf({frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1}, match,
                          {screen.left(), screen.top(), screen.right() + 1, screen.bottom() + 1})) {
        dlgFind->move(clear->Left, clear->Top);
    }
}

std::uint64_t TfrmMain::MemoLines() const {
    return static_cast<std::uint64_t>(memLog->blockCount());
}

void TfrmMain::SelectMemoLine(std::uint64_t Line) {
    // The memo's blocks are its lines; its scroll bar counts laid-out rows.
    const QTextBlock block = memLog->document()->findBlockByNumber(static_cast<int>(
        std::clamp<std::uint64_t>(Line, 1, static_cast<std::uint64_t>(memLog->blockCount())) - 1));
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    memLog->setTextCursor(cursor);
    memLog->verticalScrollBar()->setValue(block.firstLineNumber());
}

void TfrmMain::ForgetSelection() {
    GiveUpPrimarySelection();
}

QWidget* TfrmMain::PaneWidget(EPane Pane) const noexcept {
    switch (Pane) {
    case EPane::Large:
        return lvwLog;
    case EPane::Filter:
        return fvwFilter;
    case EPane::Memo:
        break;
    }
    return memLog;
}

void TfrmMain::SetPaneShown(EPane Pane, bool Shown) {
    PaneWidget(Pane)->setVisible(Shown);
}

void TfrmMain::Focus(EPane Pane) {
    PaneWidget(Pane)->setFocus();
}

bool TfrmMain::Focused(EPane Pane) const {
    return PaneWidget(Pane)->hasFocus();
}

void TfrmMain::NoticeChanged() {
    const QString text = QString::fromStdU16String(fModel->Notice());
    if (text.isEmpty()) {
        lblNotice->hide();
        return;
    }
    lblNotice->setText(text);
    // Lower right corner of the text area, clear of the scroll bar.
    const QAbstractScrollArea* const area =
        lvwLog->IsOpen() ? static_cast<const QAbstractScrollArea*>(lvwLog) : memLog;
    const QRect viewport(area->viewport()->mapTo(this, QPoint(0, 0)), area->viewport()->size());
    lblNotice->adjustSize();
    lblNotice->move(viewport.right() - lblNotice->width() - 3,
                    viewport.bottom() - lblNotice->height() - 3);
    lblNotice->raise();
    lblNotice->show();
}

void TfrmMain::MemoBadgeChanged() {
    PlaceBadge(*lblFind, *memLog->viewport(),
               memLog->isVisible() ? QString::fromStdU16String(fModel->MemoBadge()) : QString());
}

void TfrmMain::StartMemoCount() {
    fMemoCountPoll->start();
}

void TfrmMain::StopMemoCount() {
    fMemoCountPoll->stop();
}

void TfrmMain::SayNotFound(const std::u16string& Needle) {
    QWidget* const owner =
        dlgFind != nullptr && dlgFind->isVisible() ? static_cast<QWidget*>(dlgFind) : this;
    QMessageBox box(QMessageBox::Information, TApplication::Instance()->Title(),
                    NotFoundMessage(QString::fromStdU16String(Needle)), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// ---- Dialogs -------------------------------------------------------------------------

void TfrmMain::ShowFind() {
    if (dlgFind == nullptr) {
        dlgFind = new TTextDialog(
            this, {.Dialog = {QStringLiteral("dlgFind"), QStringLiteral("Find")},
                   .Label = {{}, QStringLiteral("Fi&nd what:")},
                   .EditName = QStringLiteral("edtFind"),
                   .Default = {QStringLiteral("btnFindNext"), QStringLiteral("&Find Next")},
                   .Checks = MatchChecks(),
                   .Direction = true,
                   .DefaultCloses = false});
        connect(dlgFind, &TTextDialog::Taken, this, [this] {
            RunGuarded([this] {
                fModel->Find(WhatIn(*dlgFind), dlgFind->Checked(QStringLiteral("rbUp")));
            });
        });
        // Cancel, Esc or closing the dialog stops a running search.
        connect(dlgFind, &QDialog::rejected, this, [this] { fModel->CancelFinds(); });
    }
    dlgFind->Open();
}

void TfrmMain::FindAgain(bool Backward) {
    if (dlgFind == nullptr || dlgFind->Text().isEmpty()) {
        ShowFind();
        return;
    }
    fModel->Find(WhatIn(*dlgFind), Backward);
}

void TfrmMain::ShowGoToLine() {
    if (dlgGoToLine == nullptr) {
        const auto entered = [this](const QString& Entered) {
            return TMainWindowModel::LineEntered(Entered.toStdU16String(), fModel->Lines());
        };
        dlgGoToLine = new TTextDialog(
            this, {.Dialog = {QStringLiteral("dlgGoToLine"), QStringLiteral("Go to Line")},
                   .Label = {QStringLiteral("lblLine")},
                   .EditName = QStringLiteral("edtLine"),
                   .Default = {QStringLiteral("btnGoTo"), QStringLiteral("&Go To")},
                   // Digits only; the range is checked as they are typed.
                   .Allowed = QRegularExpression(QStringLiteral("[0-9]{0,20}")),
                   .Acceptable = [entered](const QString& Entered) {
                       return entered(Entered).has_value();
                   }});
        connect(dlgGoToLine, &TTextDialog::Taken, this, [this, entered] {
            RunGuarded([&] {
                if (const std::optional<std::uint64_t> line = entered(dlgGoToLine->Text())) {
                    GoToLine(*line);
                }
            });
        });
    }
    UpdateGoToLineRange();
    dlgGoToLine->Open();
}

void TfrmMain::UpdateGoToLineRange() {
    if (dlgGoToLine != nullptr) {
        dlgGoToLine->SetLabel(QString::fromStdU16String(GoToLineLabel(fModel->Lines().Known)));
    }
}

void TfrmMain::ShowFilter() {
    if (dlgFilter == nullptr) {
        std::vector<TNamedText> checks = MatchChecks();
        checks.push_back({QStringLiteral("chkInvert"), QStringLiteral("Lines that do &not match")});
        dlgFilter = new TTextDialog(
            this, {.Dialog = {QStringLiteral("dlgFilter"), QStringLiteral("Filter")},
                   .Label = {{}, QStringLiteral("Show &lines with:")},
                   .EditName = QStringLiteral("edtFilter"),
                   .Default = {QStringLiteral("btnOK"), QStringLiteral("OK")},
                   .Checks = std::move(checks),
                   .EditMinWidth = 220});
        connect(dlgFilter, &TTextDialog::Taken, this, [this] {
            RunGuarded([this] {
                Filter(WhatIn(*dlgFilter), dlgFilter->Checked(QStringLiteral("chkInvert")));
            });
        });
    }
    dlgFilter->Open();
}

} // namespace vortelle
