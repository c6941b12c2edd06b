#include "app/uMain.h"

#include "app/Application.h"
#include "app/Badge.h"
#include "app/LevelHighlighter.h"
#include "app/LogMemo.h"
#include "app/NativePath.h"
#include "app/PaneView.h"
#include "app/TextDialog.h"
#include "app/TimelineDialog.h"
#include "app/WidgetText.h"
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

namespace vortelle {

TfrmMain::TfrmMain(QWidget* Parent) : QWidget(Parent), fUi(std::make_unique<Ui::TfrmMain>()) {
    fUi->setupUi(this);
    btnView = fUi->btnView;
    memLog = fUi->memLog;
    fMemo = fUi->memLog;
    fHighlighter = new TLevelHighlighter(*memLog);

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

    // The two panes take the memo's place, rectangle, frame and font, and
    // come after it in the tab order.
    QWidget* before = memLog;
    for (TPaneView** pane : {&lvwLog, &fvwFilter}) {
        *pane = new TPaneView(this);
        (*pane)->setGeometry(memLog->geometry());
        (*pane)->setFrameShape(memLog->frameShape());
        (*pane)->setFrameShadow(memLog->frameShadow());
        (*pane)->setFont(memLog->font());
        (*pane)->hide();
        setTabOrder(before, *pane);
        before = *pane;
    }
    lvwLog->setObjectName(QStringLiteral("lvwLog"));
    lvwLog->viewport()->setCursor(Qt::IBeamCursor);
    fvwFilter->setObjectName(QStringLiteral("fvwFilter"));
    fShaper.SetFont(memLog->font());

    // The notice is painted like the large view's progress badge, over the
    // text area's lower right corner.
    lblNotice = MakeBadgeLabel(this, QStringLiteral("lblNotice"));
    lblFind = MakeBadgeLabel(this, QStringLiteral("lblFind"));
    fModel = std::make_unique<TMainWindowModel>(
        static_cast<TMainWindowHost&>(*this), *lvwLog, *fvwFilter, fShaper,
        [](const TFindWhat& What) {
            return std::shared_ptr<const TTextMatcher>(MakeTextMatcher(What));
        },
        TMemoLimits{kMemoCapacity, kMemoLineCount, kMemoLineLimit});
    fModel->SetMemoRuler(&fUi->memLog->Ruler());
    lvwLog->SetModel(&fModel->Large());
    fvwFilter->SetModel(&fModel->FilterView());
    fMemoCountPoll = new QTimer(this);
    fMemoCountPoll->setInterval(TPaneModel::kPollMs);
    // The memo's count puts its matches on the memo's ruler as it finds them.
    connect(fMemoCountPoll, &QTimer::timeout, this, [this] {
        fModel->PollMemoCount();
        fUi->memLog->RulerChanged();
    });
    // A new text in the memo (a View, a clear, an edit) ends its last find.
    connect(memLog, &QPlainTextEdit::textChanged, this, [this] { fModel->MemoTextChanged(); });
    connect(memLog, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { fModel->MemoCaretMoved(); });

    const auto shortcut = [this](const QList<QKeySequence>& Keys, auto Action) {
        auto* const key = new QShortcut(this);
        key->setKeys(Keys);
        key->setContext(Qt::ApplicationShortcut);
        connect(key, &QShortcut::activated, this,
                [this, Action] { RunGuarded([&] { Action(); }); });
    };
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_L)}, [this] { ShowFilter(); });
    shortcut({QKeySequence(Qt::Key_F5)}, [this] {
        ClearTimeline();
        fModel->ShowWithNamedPassphrase();
    });
    // Ctrl+T: no edit, pane or dialog here takes it.
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_T)}, [this] { ShowTimeline(); });
    // The find keys work in the find dialog as well. Ctrl+G, which some
    // desktops bind to find next too, is Go to Line's.
    const QKeySequence goToLineKey(Qt::CTRL | Qt::Key_G);
    QList<QKeySequence> nextKeys = QKeySequence::keyBindings(QKeySequence::FindNext);
    nextKeys.removeAll(goToLineKey);
    shortcut(QKeySequence::keyBindings(QKeySequence::Find), [this] { ShowFind(); });
    shortcut(nextKeys, [this] { FindAgain(false); });
    shortcut(QKeySequence::keyBindings(QKeySequence::FindPrevious), [this] { FindAgain(true); });
    shortcut({goToLineKey}, [this] { ShowGoToLine(); });
    // F8 to the next error, Ctrl+F8 to the next warning; Shift goes back.
    shortcut({QKeySequence(Qt::Key_F8)}, [this] { fModel->JumpToLevel(false, ELevel::Error); });
    shortcut({QKeySequence(Qt::SHIFT | Qt::Key_F8)},
             [this] { fModel->JumpToLevel(true, ELevel::Error); });
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_F8)},
             [this] { fModel->JumpToLevel(false, ELevel::Warning); });
    shortcut({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8)},
             [this] { fModel->JumpToLevel(true, ELevel::Warning); });
    // Ctrl+F2 marks the line (or the selection's lines); Ctrl+M as well, as
    // XFCE and Plasma take Ctrl+F2 for their second workspace. No edit or
    // pane here uses Ctrl+M, and the window's shortcut takes it before the
    // memo would see it as a control character. F2 goes to the next mark
    // (Shift: back), Ctrl+Shift+C copies the marked lines.
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_F2), QKeySequence(Qt::CTRL | Qt::Key_M)},
             [this] { fModel->ToggleMark(); });
    shortcut({QKeySequence(Qt::Key_F2)}, [this] { fModel->JumpToMark(false); });
    shortcut({QKeySequence(Qt::SHIFT | Qt::Key_F2)}, [this] { fModel->JumpToMark(true); });
    shortcut({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}, [this] { fModel->CopyMarked(); });

    connect(btnView, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { btnViewClick(); }); });
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // The panes outlive the model: they let it go first.
    lvwLog->SetModel(nullptr);
    fvwFilter->SetModel(nullptr);
    // The selection of the log shown is not served on after the window.
    GiveUpPrimarySelection();
}

void TfrmMain::FormCreate() {
    const Text version = GetFileVersionText(
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    setWindowTitle(windowTitle() + QStringLiteral(" (") + QString::fromStdU16String(version) +
                   QStringLiteral(")"));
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
    ClearTimeline();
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
    ClearTimeline();
    fModel->Load(NativePath(FileName));
}

void TfrmMain::LoadFileWith(const QString& FileName, const std::string& PassphraseName) {
    ClearTimeline();
    fModel->Load(NativePath(FileName), &PassphraseName);
}

// ---- The memo and the panes ------------------------------------------------------------

void TfrmMain::SetMemoText(std::u16string_view Shown) {
    // The text becomes a QString only for the memo.
    QString shown = QString::fromUtf16(Shown.data(), static_cast<qsizetype>(Shown.size()));
    const TTextWiper wiper(shown);
    QString before = memLog->toPlainText();
    const TTextWiper beforeWiper(before);
    // The rules read with this log colour it (a log shown again unchanged
    // is coloured again when they changed).
    fHighlighter->SetRules(fModel->HighlightRules());
    if (before != shown) {
        fHighlighter->LearnShape(Shown);
        memLog->setPlainText(shown);
    }
}

std::vector<std::uint64_t> TfrmMain::MemoMarks() const {
    return fMemo->Marks();
}

void TfrmMain::MarkMemoLines(std::span<const std::uint64_t> Lines, bool Marked) {
    fMemo->SetMarked(Lines, Marked);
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

void TfrmMain::SelectInMemo(std::size_t First, std::size_t Last, bool AtTop) {
    QTextCursor cursor = memLog->textCursor();
    cursor.setPosition(static_cast<int>(First));
    cursor.setPosition(static_cast<int>(Last), QTextCursor::KeepAnchor);
    memLog->setTextCursor(cursor);
    if (AtTop) {
        // The memo's blocks are its lines; its scroll bar counts laid-out
        // rows. First starts a line.
        memLog->verticalScrollBar()->setValue(
            memLog->document()->findBlock(static_cast<int>(First)).firstLineNumber());
        return;
    }
    memLog->ensureCursorVisible();
    const QRect end = memLog->cursorRect();
    cursor.setPosition(static_cast<int>(First));
    const QRect start = memLog->cursorRect(cursor);
    KeepFindClear(EPane::Memo, std::min(start.top(), end.top()),
                  std::max(start.bottom(), end.bottom()) + 1);
}

void TfrmMain::KeepFindClear(EPane Pane, double Top, double Bottom) {
    KeepDialogClear(dlgFind, Pane, Top, Bottom);
}

void TfrmMain::KeepDialogClear(QWidget* Dialog, EPane Pane, double Top, double Bottom) {
    if (Dialog == nullptr || !Dialog->isVisible() || Dialog->screen() == nullptr) {
        return;
    }
    // The rows where the match is shown, across the pane's text area.
    const QWidget& area = *PaneWidget(Pane)->viewport();
    const QPoint origin = area.mapToGlobal(QPoint(0, 0));
    const TBox match{origin.x(), origin.y() + std::max(0, static_cast<int>(Top)),
                     origin.x() + area.width(),
                     origin.y() + std::min(area.height(), static_cast<int>(Bottom))};
    const QRect frame = Dialog->frameGeometry();
    const QRect screen = Dialog->screen()->availableGeometry();
    if (const std::optional<TBox> clear =
            DialogClearOf({frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1}, match,
                          {screen.left(), screen.top(), screen.right() + 1, screen.bottom() + 1})) {
        Dialog->move(clear->Left, clear->Top);
    }
}

QAbstractScrollArea* TfrmMain::PaneWidget(EPane Pane) const noexcept {
    if (Pane == EPane::Memo) {
        return memLog;
    }
    return Pane == EPane::Large ? lvwLog : fvwFilter;
}

void TfrmMain::BadgesChanged() {
    PlaceBadge(*lblFind, *memLog->viewport(),
               memLog->isVisible() ? QString::fromStdU16String(fModel->MemoBadge()) : QString());
    // The notice goes over the text's lower right corner, clear of the bar.
    const QWidget& text =
        *PaneWidget(fModel->Large().IsOpen() ? EPane::Large : EPane::Memo)->viewport();
    PlaceBadge(*lblNotice, text, QString::fromStdU16String(fModel->Notice()),
               Qt::BottomRightCorner);
}

void TfrmMain::SetMemoCounting(bool On) {
    if (On) {
        fMemoCountPoll->start();
    } else {
        fMemoCountPoll->stop();
    }
}

void TfrmMain::SayNotFound(const std::u16string& Needle) {
    QWidget* const owner =
        dlgFind != nullptr && dlgFind->isVisible() ? static_cast<QWidget*>(dlgFind) : this;
    QMessageBox box(QMessageBox::Information, TApplication::Instance()->Title(),
                    QString::fromStdU16String(NotFoundMessage(Needle)), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// ---- Dialogs -------------------------------------------------------------------------

void TfrmMain::ShowFind() {
    if (dlgFind == nullptr) {
        dlgFind = new TTextDialog(this, kFindDialog);
        connect(dlgFind, &TTextDialog::Taken, this, [this] {
            RunGuarded([this] { fModel->Find(dlgFind->What(), dlgFind->Checked(kUpButton.Name)); });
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
    fModel->Find(dlgFind->What(), Backward);
}

void TfrmMain::ShowGoToLine() {
    if (dlgGoToLine == nullptr) {
        // A line number or a time.
        dlgGoToLine = new TTextDialog(this, kGoToLineDialog, [this](const QString& Entered) {
            const std::u16string text = Entered.toStdU16String();
            return TMainWindowModel::LineEntered(text, fModel->Lines()).has_value() ||
                   TMainWindowModel::TimeEntered(text).has_value();
        });
        connect(dlgGoToLine, &TTextDialog::Taken, this, [this] {
            RunGuarded([&] { fModel->GoToEntered(dlgGoToLine->Text().toStdU16String()); });
        });
    }
    LinesChanged();
    dlgGoToLine->Open();
}

void TfrmMain::LinesChanged() {
    if (dlgGoToLine != nullptr) {
        dlgGoToLine->SetLabel(QString::fromStdU16String(GoToLineLabel(fModel->Lines().Known)));
    }
}

void TfrmMain::ShowFilter() {
    if (dlgFilter == nullptr) {
        dlgFilter = new TTextDialog(this, kFilterDialog);
        connect(dlgFilter, &TTextDialog::Taken, this, [this] {
            RunGuarded([this] {
                fModel->Filter(
                    dlgFilter->What(), dlgFilter->Checked(kInvertName),
                    dlgFilter->Checked(kMarkedOnlyName),
                    FilterOptionsAsked(
                        [&](std::u16string_view Name) { return dlgFilter->Checked(Name); },
                        dlgFilter->Number()));
            });
        });
    }
    dlgFilter->Open();
}

// ---- The timeline ----------------------------------------------------------------------

void TfrmMain::ShowTimeline() {
    if (dlgTimeline == nullptr) {
        dlgTimeline = new TTimelineDialog(
            this,
            [this](TTimelineModel& Timeline) {
                RunGuarded([&] {
                    Timeline.Update(fModel->TimelineBuckets(),
                                    fModel->TimelineScreen(MemoScreenLines()));
                });
            },
            [this](std::int64_t Micros, std::size_t /*Bucket*/) {
                RunGuarded([&] {
                    fModel->ShowTimelineTime(Micros);
                    // The dialog moves off the line shown, as Find does off
                    // its match.
                    if (fModel->Shown() == EPane::Large) {
                        if (const auto rows = fModel->Large().CaretRowSpan()) {
                            KeepDialogClear(dlgTimeline, EPane::Large, rows->first, rows->second);
                        }
                    } else if (fModel->Shown() == EPane::Memo) {
                        const QRect row = memLog->cursorRect();
                        KeepDialogClear(dlgTimeline, EPane::Memo, 0, row.bottom() + 1);
                    }
                });
            });
    }
    dlgTimeline->Open();
}

void TfrmMain::ClearTimeline() {
    if (dlgTimeline != nullptr) {
        dlgTimeline->Clear();
    }
}

std::pair<std::uint64_t, std::uint64_t> TfrmMain::MemoScreenLines() const {
    const int bottom = std::max(0, memLog->viewport()->height() - 1);
    const int first = memLog->cursorForPosition(QPoint(0, 0)).blockNumber();
    const int last = memLog->cursorForPosition(QPoint(0, bottom)).blockNumber();
    return {static_cast<std::uint64_t>(std::max(0, first)),
            static_cast<std::uint64_t>(std::max(first, last))};
}

} // namespace vortelle
