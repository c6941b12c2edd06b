#include "app/uMain.h"

#include "app/Application.h"
#include "app/Badge.h"
#include "app/FilterDialog.h"
#include "app/FilterView.h"
#include "app/FindDialog.h"
#include "app/GoToLineDialog.h"
#include "app/LargeLogView.h"
#include "app/NativePath.h"
#include "app/WidgetText.h"
#include "app/WipedMimeData.h"
#include "crypto/SecureWipe.h"
#include "logcore/LogCount.h"
#include "logcore/LogDocument.h"
#include "logcore/LogText.h"
#include "logcore/LogTextCheck.h"
#include "logcore/PassphraseProbe.h"
#include "logcore/RegexMatcher.h"
#include "sysutil/CodePage.h"
#include "sysutil/File.h"
#include "sysutil/Settings.h"
#include "sysutil/SystemUtils.h"
#include "ui_uMain.h"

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
    lblNotice = new QLabel(NotTextNotice(), this);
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
    fMemoCountPoll = new QTimer(this);
    fMemoCountPoll->setInterval(TBackgroundWork::kPollMs);
    connect(fMemoCountPoll, &QTimer::timeout, this, [this] { UpdateFindBadge(); });
    // A new text in the memo (a View, a clear) ends its last find.
    connect(memLog, &QPlainTextEdit::textChanged, this, [this] { ForgetMemoFind(); });
    connect(lvwLog, &TLargeLogView::FindFinished, this, [this](bool Found, const QString& Needle) {
        if (!Found) {
            SayNotFound(Needle);
        }
    });
    connect(lvwLog, &TLargeLogView::FileChanged, this, [this](const QString& FileName) {
        GiveUpPrimarySelection();
        CloseFilter();
        fDocument.reset();
        CloseLargeView();
        lblNotice->hide();
        fSuggested.reset();
        memLog->clear();
        RunGuarded([&] { throw Exception(ChangedMessage(FileName).toStdString()); });
    });
    connect(fvwFilter, &TFilterView::FindFinished, this, [this](bool Found, const QString& Needle) {
        if (!Found) {
            SayNotFound(Needle);
        }
    });
    connect(fvwFilter, &TFilterView::LeaveAsked, this,
            [this] { RunGuarded([this] { LeaveFilter(); }); });
    connect(fvwFilter, &TFilterView::LineChosen, this,
            [this](std::uint64_t Line) { RunGuarded([&] { LeaveFilter(Line); }); });
    connect(fvwFilter, &TFilterView::FileChanged, this, [this] {
        GiveUpPrimarySelection();
        CloseFilter();
        CloseLargeView();
        lblNotice->hide();
        fSuggested.reset();
        fDocument.reset();
        memLog->clear();
        memLog->show();
        RunGuarded([&] { throw Exception(ChangedMessage(fFileName).toStdString()); });
    });
    auto* const filter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    filter->setContext(Qt::ApplicationShortcut);
    connect(filter, &QShortcut::activated, this, [this] { RunGuarded([this] { ShowFilter(); }); });
    auto* const named = new QShortcut(QKeySequence(Qt::Key_F5), this);
    named->setContext(Qt::ApplicationShortcut);
    connect(named, &QShortcut::activated, this,
            [this] { RunGuarded([this] { ShowWithNamedPassphrase(); }); });

    // The find keys work in the find dialog as well.
    auto* const find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::ApplicationShortcut);
    connect(find, &QShortcut::activated, this, [this] { RunGuarded([this] { ShowFind(); }); });
    // Ctrl+G, which some desktops bind to find next too, is Go to Line's.
    const QKeySequence goToLineKey(Qt::CTRL | Qt::Key_G);
    QList<QKeySequence> nextKeys = QKeySequence::keyBindings(QKeySequence::FindNext);
    nextKeys.removeAll(goToLineKey);
    auto* const next = new QShortcut(this);
    next->setKeys(nextKeys);
    next->setContext(Qt::ApplicationShortcut);
    connect(next, &QShortcut::activated, this,
            [this] { RunGuarded([this] { FindAgain(false); }); });
    auto* const previous = new QShortcut(QKeySequence::FindPrevious, this);
    previous->setContext(Qt::ApplicationShortcut);
    connect(previous, &QShortcut::activated, this,
            [this] { RunGuarded([this] { FindAgain(true); }); });

    auto* const goToLine = new QShortcut(goToLineKey, this);
    goToLine->setContext(Qt::ApplicationShortcut);
    connect(goToLine, &QShortcut::activated, this,
            [this] { RunGuarded([this] { ShowGoToLine(); }); });
    connect(lvwLog, &TLargeLogView::Indexed, this, [this] { UpdateGoToLineRange(); });
    connect(lvwLog, &TLargeLogView::BlocksRepeated, this, [this] {
        if (lvwLog->IsOpen()) {
            ShowBlocksNotice(lvwLog->RepeatedBlocks(), fDocument ? fDocument->Size() : 0);
        }
    });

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
    return QStringLiteral("This does not look like text. The log may be encrypted with another "
                          "pass phrase, or not be an encrypted log.");
}

QString TfrmMain::ReadsWithNotice(const QString& Name) {
    return QStringLiteral("This log reads with the pass phrase \"%1\". Press F5 to show it so.")
        .arg(Name);
}

QString TfrmMain::DecryptedWithNotice(const QString& Name) {
    return QStringLiteral("Decrypted with the pass phrase \"%1\"").arg(Name);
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
    // A new View ends whatever the last one still does in the background,
    // and the selection of the log it closes (even when it is cancelled).
    GiveUpPrimarySelection();
    CloseFilter();
    fDocument.reset();
    CloseLargeView();
    lblNotice->hide();
    fSuggested.reset();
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

namespace {

// The further pass phrase Name of the settings.
TWiped<ByteString> NamedPassphrase(const std::string& Name) {
    for (TNamedPassphrase& named : LoadNamedPassphrases()) {
        if (named.Name == Name) {
            return std::move(named.Passphrase);
        }
    }
    const std::optional<std::filesystem::path> file = SettingsFilePath();
    throw Exception("Settings file \"" + (file ? file->string() : std::string()) +
                    "\" does not set [Decryption] Passphrase." + Name);
}

// The name of the first further pass phrase of the settings that reads the
// sample of File as text, or nullopt. Settings that cannot be read name none:
// the log is shown all the same.
std::optional<std::string> OtherReadingAsText(const TFile& File) {
    std::vector<TNamedPassphrase> named;
    try {
        named = LoadNamedPassphrases();
    } catch (const Exception&) {
        return std::nullopt;
    }
    if (named.empty()) {
        return std::nullopt;
    }
    const TCipherSample sample = TCipherSample::Read(File);
    if (const TNamedPassphrase* found = FirstReadingAsText(sample, named, "SHA1")) {
        return found->Name;
    }
    return std::nullopt;
}

} // namespace

void TfrmMain::LoadFile(const QString& FileName) {
    Load(FileName, nullptr);
}

void TfrmMain::LoadFileWith(const QString& FileName, const std::string& PassphraseName) {
    Load(FileName, &PassphraseName);
}

void TfrmMain::ShowWithNamedPassphrase() {
    if (!fSuggested) {
        return;
    }
    const std::string name = *fSuggested;
    LoadFileWith(fFileName, name);
}

void TfrmMain::Load(const QString& FileName, const std::string* PassphraseName) {
    try {
        GiveUpPrimarySelection();
        CloseFilter();
        fDocument.reset();
        CloseLargeView();
        lblNotice->hide();
        fNotice.clear();
        fBlocksNotice.clear();
        fSuggested.reset();
        fFileName = FileName;
        // The settings are read in the order their errors have always come:
        // the code page, then (once the log is open) the pass phrase, read
        // once for this View and keyed once into the document's cipher.
        const int codePage = AnsiCodePage();
        auto file = std::make_unique<TFile>(NativePath(FileName), TFileSharing::Exclusive);
        const TWiped<ByteString> passphrase = PassphraseName != nullptr
                                                  ? NamedPassphrase(*PassphraseName)
                                                  : TWiped<ByteString>(LoadDefaultPassphrase());
        auto document = std::make_shared<TLogDocument>(std::move(file), codePage, *passphrase);
        const bool looksLikeText = LogLooksLikeText(*document);
        // Only a log that gets the notice pays for trying the others.
        std::optional<std::string> other;
        if (!looksLikeText && PassphraseName == nullptr) {
            other = OtherReadingAsText(document->File());
        }
        if (std::optional<TWiped<std::u16string>> text = ReadMemoText(*document, fMemoLimits)) {
            // The document stays for a filter, which reads the file again.
            fDocument = std::move(document);
            // The memo's whole ciphertext is judged at once.
            ShowBlocksNotice(FindRepeatedBlocks(fDocument->File()), fDocument->Size());
            // The text becomes a QString only for the memo.
            QString shown = QString::fromStdU16String(**text);
            text.reset();
            ShowInMemo(shown);
            memLog->setFocus();
        } else {
            // Too large for the memo: the large-log view reads only what it
            // shows and indexes the rest in the background.
            memLog->clear();
            memLog->hide();
            lvwLog->show();
            fDocument = document;
            lvwLog->Open(std::move(document));
            lvwLog->setFocus();
        }
        if (other) {
            fSuggested = other;
            ShowNotice(ReadsWithNotice(QString::fromStdString(*other)));
        } else if (!looksLikeText) {
            ShowNotice(NotTextNotice());
        } else if (PassphraseName != nullptr) {
            ShowNotice(DecryptedWithNotice(QString::fromStdString(*PassphraseName)));
        }
    } catch (...) {
        fDocument.reset();
        CloseLargeView();
        memLog->clear();
        throw;
    }
}

void TfrmMain::ShowInMemo(QString& Shown) {
    const TTextWiper wiper(Shown);
    if (memLog->document()->isEmpty()) {
        if (!Shown.isEmpty()) {
            memLog->setPlainText(Shown);
        }
        return;
    }
    QString before = memLog->toPlainText();
    const TTextWiper beforeWiper(before);
    if (before != Shown) {
        memLog->setPlainText(Shown);
    }
}

void TfrmMain::ShowNotice(const QString& Notice) {
    fNotice = Notice;
    PlaceNotice();
}

void TfrmMain::ShowBlocksNotice(const TRepeatedBlocks& Found, std::uint64_t LogSize) {
    if (Found.Empty()) {
        return;
    }
    fBlocksNotice = QString::fromStdString(RepeatedBlocksNotice(Found, LogSize));
    PlaceNotice();
}

void TfrmMain::PlaceNotice() {
    // Both notices, one line each: the runs are a fact about the file, the
    // judgement of the text (and the pass phrase it names) still holds.
    QString text = fNotice;
    if (!fBlocksNotice.isEmpty()) {
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + fBlocksNotice;
    }
    if (text.isEmpty()) {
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

void TfrmMain::CloseLargeView() noexcept {
    if (lvwLog->IsOpen() || lvwLog->isVisible()) {
        const bool focused = lvwLog->hasFocus();
        lvwLog->Close();
        lvwLog->hide();
        memLog->show();
        if (focused) {
            memLog->setFocus();
        }
    }
}

void TfrmMain::ShowFind() {
    if (dlgFind == nullptr) {
        dlgFind = new TFindDialog(this);
        connect(dlgFind, &TFindDialog::FindNext, this, [this] {
            RunGuarded(
                [this] { FindText(dlgFind->Needle(), dlgFind->MatchCase(), dlgFind->Backward()); });
        });
        connect(dlgFind, &TFindDialog::Cancelled, this, [this] {
            lvwLog->CancelFind();
            fvwFilter->CancelFind();
        });
    }
    dlgFind->Open();
}

void TfrmMain::FindAgain(bool Backward) {
    if (dlgFind == nullptr || dlgFind->Needle().isEmpty()) {
        ShowFind();
        return;
    }
    FindText(dlgFind->Needle(), dlgFind->MatchCase(), Backward);
}

void TfrmMain::FindText(const QString& Needle, bool MatchCase, bool Backward) {
    const TFindWhat what{Needle.toStdU16String(), MatchCase,
                         dlgFind != nullptr && dlgFind->WholeWord(),
                         dlgFind != nullptr && dlgFind->Regex()};
    // A regular expression or a whole word is found by the log core's
    // matcher; a pattern it refuses ends here with its message.
    std::shared_ptr<const TTextMatcher> matcher;
    if (what.Regex || what.WholeWord) {
        matcher = MakeTextMatcher(what);
    }
    if (fvwFilter->IsOpen()) {
        if (!matcher) {
            matcher = MakeNeedleMatcher(Needle.toStdU16String(), MatchCase, false);
        }
        fvwFilter->Find(std::move(matcher), Needle, Backward);
        return;
    }
    if (lvwLog->IsOpen()) {
        lvwLog->Find(what, Backward, matcher);
        return;
    }
    fMemoWrapText.clear();
    fMemoNumbering = false;
    UpdateFindBadge();
    bool wrapped = false;
    const bool found = matcher ? FindInMemo(*matcher, Backward, wrapped)
                               : FindNeedleInMemo(Needle, MatchCase, Backward, wrapped);
    if (!found) {
        SayNotFound(Needle);
        return;
    }
    fMemoWrapText = wrapped ? WrapText(Backward) : QString();
    CountInMemo(what, matcher);
    fMemoCount->Locate({0, memLog->textCursor().selectionStart()});
    fMemoNumbering = true;
    fMemoCountPoll->start();
    UpdateFindBadge();
}

bool TfrmMain::FindNeedleInMemo(const QString& Needle, bool MatchCase, bool Backward,
                                bool& Wrapped) {
    QTextDocument::FindFlags flags;
    if (MatchCase) {
        flags |= QTextDocument::FindCaseSensitively;
    }
    if (Backward) {
        flags |= QTextDocument::FindBackward;
    }
    // The memo selects and shows the match itself.
    if (memLog->find(Needle, flags)) {
        return true;
    }
    // On from the other end; the view stays where it is when nothing is there.
    QTextCursor from(memLog->document());
    from.movePosition(Backward ? QTextCursor::End : QTextCursor::Start);
    const QTextCursor match = memLog->document()->find(Needle, from, flags);
    if (match.isNull()) {
        return false;
    }
    memLog->setTextCursor(match);
    memLog->ensureCursorVisible();
    Wrapped = true;
    return true;
}

void TfrmMain::CountInMemo(const TFindWhat& What, std::shared_ptr<const TTextMatcher> Matcher) {
    if (fMemoCount && !fMemoCount->Error() && What.Needle == fMemoCounted.Needle &&
        What.MatchCase == fMemoCounted.MatchCase && What.WholeWord == fMemoCounted.WholeWord &&
        What.Regex == fMemoCounted.Regex) {
        return;
    }
    fMemoCount.reset();
    if (!Matcher) {
        Matcher = MakeNeedleMatcher(What.Needle, What.MatchCase, false);
    }
    QString shown = memLog->toPlainText();
    const TTextWiper wiper(shown);
    auto text = std::make_shared<const TWiped<std::u16string>>(shown.toStdU16String());
    fMemoCount = std::make_unique<TLogCount>(std::move(text), std::move(Matcher));
    fMemoCounted = What;
}

void TfrmMain::ForgetMemoFind() {
    fMemoCountPoll->stop();
    fMemoCount.reset();
    fMemoWrapText.clear();
    fMemoNumbering = false;
    UpdateFindBadge();
}

void TfrmMain::UpdateFindBadge() {
    QString number;
    if (fMemoCount && fMemoNumbering) {
        const std::optional<std::uint64_t> n = fMemoCount->Number();
        const std::optional<std::uint64_t> m = fMemoCount->Total();
        if (n && m) {
            number = MatchNumberText(*n, *m);
        }
    }
    if (!fMemoCount || fMemoCount->Finished()) {
        fMemoCountPoll->stop();
    }
    PlaceBadge(*lblFind, *memLog->viewport(),
               memLog->isVisible() ? JoinBadgeTexts(fMemoWrapText, number) : QString());
}

void TfrmMain::ShowGoToLine() {
    if (dlgGoToLine == nullptr) {
        dlgGoToLine = new TGoToLineDialog(this);
        connect(dlgGoToLine, &TGoToLineDialog::GoToLine, this,
                [this](std::uint64_t Line) { RunGuarded([&] { GoToLine(Line); }); });
    }
    UpdateGoToLineRange();
    dlgGoToLine->Open();
}

void TfrmMain::UpdateGoToLineRange() {
    if (dlgGoToLine == nullptr) {
        return;
    }
    if (lvwLog->IsOpen()) {
        // Until the index is complete, a log of n bytes has at most n + 1
        // lines.
        dlgGoToLine->SetLines(lvwLog->LineCount(), lvwLog->Document()->Size() + 1);
    } else {
        dlgGoToLine->SetLines(static_cast<std::uint64_t>(memLog->blockCount()), 1);
    }
}

void TfrmMain::GoToLine(std::uint64_t Line) {
    if (Filtered()) {
        LeaveFilter();
    }
    if (lvwLog->IsOpen()) {
        lvwLog->GoToLine(Line);
        lvwLog->setFocus();
        return;
    }
    // The memo's blocks are its lines; its scroll bar counts laid-out rows.
    const QTextBlock block = memLog->document()->findBlockByNumber(static_cast<int>(
        std::clamp<std::uint64_t>(Line, 1, static_cast<std::uint64_t>(memLog->blockCount())) - 1));
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    memLog->setTextCursor(cursor);
    memLog->verticalScrollBar()->setValue(block.firstLineNumber());
    memLog->setFocus();
}

bool TfrmMain::FindInMemo(const TTextMatcher& Matcher, bool Backward, bool& Wrapped) {
    QString shown = memLog->toPlainText();
    const TTextWiper wiper(shown);
    const std::u16string_view text(reinterpret_cast<const char16_t*>(shown.constData()),
                                   static_cast<std::size_t>(shown.size()));
    QTextCursor cursor = memLog->textCursor();
    const auto start = static_cast<std::size_t>(cursor.selectionStart());
    const auto end = static_cast<std::size_t>(cursor.selectionEnd());
    const TMatchWindow whole{0, text.size(), text.size()};
    std::optional<TTextSpan> match = Backward
                                         ? Matcher.FindLast(text, {0, start, start})
                                         : Matcher.FindFirst(text, {end, text.size(), text.size()});
    if (!match) {
        // On from the other end.
        match = Backward ? Matcher.FindLast(text, whole) : Matcher.FindFirst(text, whole);
        if (!match) {
            return false;
        }
        Wrapped = true;
    }
    cursor.setPosition(static_cast<int>(match->First));
    cursor.setPosition(static_cast<int>(match->Last), QTextCursor::KeepAnchor);
    memLog->setTextCursor(cursor);
    memLog->ensureCursorVisible();
    return true;
}

void TfrmMain::ShowFilter() {
    if (dlgFilter == nullptr) {
        dlgFilter = new TFilterDialog(this);
        connect(dlgFilter, &TFilterDialog::FilterAsked, this,
                [this] { RunGuarded([this] { Filter(dlgFilter->What(), dlgFilter->Invert()); }); });
    }
    dlgFilter->Open();
}

bool TfrmMain::MemoCounting() const noexcept {
    return fMemoCountPoll->isActive();
}

bool TfrmMain::Filtered() const noexcept {
    return fvwFilter->IsOpen();
}

void TfrmMain::Filter(const TFindWhat& What, bool Invert) {
    if (!fDocument || What.Needle.empty()) {
        return;
    }
    // A pattern the log core refuses ends here with its message, and the
    // filter shown before stays.
    std::shared_ptr<const TTextMatcher> matcher = MakeTextMatcher(What);
    const QString needle = QString::fromStdU16String(What.Needle);
    const QString label = Invert ? QStringLiteral("not ") + needle : needle;
    if (!Filtered()) {
        // What was shown waits, as it was, until the filter is left.
        memLog->hide();
        lvwLog->hide();
    }
    lblFind->hide();
    fvwFilter->show();
    fvwFilter->Start(fDocument, std::move(matcher), Invert, label);
    fvwFilter->setFocus();
    lblNotice->raise();
}

void TfrmMain::CloseFilter() noexcept {
    if (!fvwFilter->IsOpen() && !fvwFilter->isVisible()) {
        return;
    }
    fvwFilter->Stop();
    fvwFilter->hide();
    if (lvwLog->IsOpen()) {
        lvwLog->show();
    } else {
        memLog->show();
        UpdateFindBadge();
    }
}

void TfrmMain::LeaveFilter(std::optional<std::uint64_t> Line) {
    const bool focused = fvwFilter->hasFocus();
    CloseFilter();
    QWidget* const shown = lvwLog->IsOpen() ? static_cast<QWidget*>(lvwLog) : memLog;
    if (Line) {
        GoToLine(*Line);
    } else if (focused) {
        shown->setFocus();
    }
}

QString TfrmMain::NotFoundMessage(const QString& Needle) {
    return QStringLiteral("Cannot find \"%1\"").arg(Needle);
}

QString TfrmMain::ChangedMessage(const QString& FileName) {
    return QStringLiteral("File \"%1\" was changed or replaced while it was shown").arg(FileName);
}

void TfrmMain::SayNotFound(const QString& Needle) {
    QWidget* const owner =
        dlgFind != nullptr && dlgFind->isVisible() ? static_cast<QWidget*>(dlgFind) : this;
    QMessageBox box(QMessageBox::Information, TApplication::Instance()->Title(),
                    NotFoundMessage(Needle), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace vortelle
