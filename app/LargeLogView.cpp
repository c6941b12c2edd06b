#include "app/LargeLogView.h"

#include "app/Badge.h"
#include "app/WidgetText.h"
#include "app/WipedMimeData.h"
#include "sysutil/File.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>

namespace vortelle {

namespace {

// The memo's document margin.
constexpr qreal kMargin = 4;

} // namespace

TLargeLogView::TLargeLogView(QWidget* Parent)
    : QAbstractScrollArea(Parent),
      fWork({[this](const std::optional<TBackgroundWork::TMatch>& Match,
                    const std::u16string& Needle) {
                 SearchEnded(Match, QString::fromStdU16String(Needle));
             },
             [this] { ReportChanged(); }, [this] { viewport()->update(); },
             [this] { emit BlocksRepeated(); }}) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setRange(0, 0);
    // The bar's signals come from its own events, or from a caller's setValue.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int Value) { CatchReadError([&] { BarValueChanged(Value); }); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int Action) { CatchReadError([&] { BarAction(Action); }); });
}

TLargeLogView::~TLargeLogView() {
    Close();
}

template <class F> void TLargeLogView::CatchReadError(F&& Step) {
    try {
        Step();
    } catch (const EReadError&) {
        // The file shrank under the view: say so once the event is over.
        QTimer::singleShot(0, this, [this] { ReportChanged(); });
    }
}

bool TLargeLogView::event(QEvent* Event) {
    bool handled = true;
    CatchReadError([&] {
        handled = QAbstractScrollArea::event(Event);
        if (Event->type() == QEvent::FontChange) {
            Relayout();
        }
    });
    return handled;
}

bool TLargeLogView::viewportEvent(QEvent* Event) {
    bool handled = true;
    CatchReadError([&] { handled = QAbstractScrollArea::viewportEvent(Event); });
    return handled;
}

void TLargeLogView::Open(std::shared_ptr<TLogDocument> Document) {
    Close();
    fDocument = std::move(Document);
    fChangeReported = false;
    fLayout.Open(fDocument);
    fRows.Open(fDocument->Size());
    fLayout.SetFormat(font(), viewport()->width() - 2 * kMargin);
    fRows.SetRoom(viewport()->height() - 2 * kMargin);
    fWork.Start(fDocument);
    fPoll.start(TBackgroundWork::kPollMs, this);
    {
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setRange(0, fRows.BarMaximum());
    }
    SetTop({0, 0});
    viewport()->update();
}

void TLargeLogView::Close() noexcept {
    fPoll.stop();
    fWork.Stop();
    fPendingLine.reset();
    fWrapText.clear();
    fNumbering = false;
    fShownNumber.reset();
    fLayout.Close();
    fRows.Close();
    fDocument.reset();
    fAnchor = fCaret = {};
    fBarValue = 0;
    {
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setRange(0, 0);
    }
    viewport()->update();
}

// ---- Layout -------------------------------------------------------------------

void TLargeLogView::Relayout() {
    fLayout.SetFormat(font(), viewport()->width() - 2 * kMargin);
    fRows.SetRoom(viewport()->height() - 2 * kMargin);
    fRows.LayoutChanged();
    SetTop(fRows.Top());
}

int TLargeLogView::PageRows() const {
    return std::max(1,
                    static_cast<int>((viewport()->height() - 2 * kMargin) / fLayout.LineHeight()));
}

std::vector<TScreenRow> TLargeLogView::ScreenRows() const {
    if (!fDocument) {
        return {};
    }
    return fLayout.ScreenRows(fRows.Top(), kMargin, viewport()->height());
}

QStringList TLargeLogView::VisibleRows() {
    QStringList texts;
    CatchReadError([&] {
        for (const TScreenRow& row : ScreenRows()) {
            texts.push_back(row.Laid->RowText(row.Row));
        }
    });
    return texts;
}

// ---- Scrolling ----------------------------------------------------------------

void TLargeLogView::Scrolled() {
    SyncBar();
    viewport()->update();
}

void TLargeLogView::SetTop(TRowPos Top) {
    if (fDocument) {
        fRows.SetTop(Top);
        Scrolled();
    }
}

void TLargeLogView::SyncBar() {
    QScrollBar* const bar = verticalScrollBar();
    const int value = fRows.BarValue();
    fBarValue = value;
    bar->setPageStep(fRows.BarPageStep(PageRows()));
    bar->setSingleStep(1);
    fSyncingBar = true;
    bar->setValue(value);
    fSyncingBar = false;
}

void TLargeLogView::BarValueChanged(int Value) {
    if (fSyncingBar || Value == fBarValue || !fDocument) {
        return;
    }
    SetTop(fRows.TopAtBarValue(Value));
    if (Value >= fRows.BarMaximum()) {
        return;
    }
    // The bar stays where the user put it.
    fBarValue = Value;
    const QSignalBlocker block(verticalScrollBar());
    verticalScrollBar()->setValue(Value);
}

void TLargeLogView::BarAction(int Action) {
    if (!fDocument) {
        return;
    }
    switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd:
        ScrollRows(1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        ScrollRows(-1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        ScrollRows(PageRows() - 1);
        break;
    case QAbstractSlider::SliderPageStepSub:
        ScrollRows(-(PageRows() - 1));
        break;
    case QAbstractSlider::SliderToMinimum:
        ScrollToStart();
        break;
    case QAbstractSlider::SliderToMaximum:
        ScrollToEnd();
        break;
    default:
        return;
    }
    verticalScrollBar()->setSliderPosition(fBarValue);
}

void TLargeLogView::ScrollRows(std::int64_t Rows) {
    if (fDocument) {
        fRows.ScrollRows(Rows);
        Scrolled();
    }
}

void TLargeLogView::ScrollToStart() {
    SetTop({0, 0});
}

void TLargeLogView::ScrollToEnd() {
    if (fDocument) {
        fRows.ScrollToEnd();
        Scrolled();
    }
}

void TLargeLogView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    Relayout();
}

// ---- Painting -----------------------------------------------------------------

void TLargeLogView::paintEvent(QPaintEvent* /*Event*/) {
    QPainter painter(viewport());
    if (!fDocument) {
        return;
    }
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    TParagraphLayout::DrawRows(
        painter, ScreenRows(), kMargin, std::min(fAnchor, fCaret), std::max(fAnchor, fCaret),
        selected, hasFocus() ? std::optional<TTextPos>(fCaret) : std::nullopt, viewport()->rect());
    // Background work shows its progress inside the view, at the top right.
    QString progress = QString::fromStdU16String(fWork.ProgressText());
    if (fPendingLine && !Finding()) {
        progress += QStringLiteral(" (Esc cancels)");
    }
    // What the last find did goes under it.
    QPoint corner = viewport()->rect().topRight() + QPoint(-4, 4);
    if (!progress.isEmpty()) {
        corner.setY(PaintBadge(painter, corner, progress, palette(), font()).bottom() + 4);
    }
    const QString find = FindBadge();
    if (!find.isEmpty()) {
        PaintBadge(painter, corner, find, palette(), font());
    }
}

QString TLargeLogView::FindBadge() const {
    const std::optional<TBackgroundWork::TMatchNumber> number =
        fNumbering ? fWork.MatchNumber() : std::nullopt;
    return JoinBadgeTexts(fWrapText,
                          number ? MatchNumberText(number->Number, number->Total) : QString());
}

// ---- Selection and caret ------------------------------------------------------

TTextPos TLargeLogView::MoveCaretRows(TTextPos From, int Rows) const {
    const TRowPos row = fLayout.RowOf(From);
    const qreal x = fLayout.Laid(row.Paragraph)->CaretX(row.Row, From.Column);
    const TRowPos target = fRows.MoveRows(row, Rows);
    return {target.Paragraph, fLayout.Laid(target.Paragraph)->ColumnAt(target.Row, x)};
}

void TLargeLogView::MoveCaret(TTextPos To, bool Extend) {
    fCaret = To;
    if (!Extend) {
        fAnchor = To;
    }
    if (fRows.EnsureVisible(fLayout.RowOf(To))) {
        Scrolled();
    }
    viewport()->update();
}

void TLargeLogView::SetSelection(TTextPos Anchor, TTextPos Caret) {
    if (!fDocument) {
        return;
    }
    fAnchor = Anchor;
    MoveCaret(Caret, true);
}

void TLargeLogView::SelectAll() {
    if (!fDocument) {
        return;
    }
    fAnchor = {0, 0};
    fCaret = fLayout.EndOf(fDocument->LastParagraphStart());
    viewport()->update();
}

QString TLargeLogView::CopyLimitMessage() const {
    return fCopyLimit >= (1 << 20)
               ? QStringLiteral("The selection is too large to copy: at most %1 MiB of the log "
                                "can be copied at a time")
                     .arg(fCopyLimit >> 20)
               : QStringLiteral("The selection is too large to copy: at most %1 bytes of the log "
                                "can be copied at a time")
                     .arg(fCopyLimit);
}

QString TLargeLogView::SelectedText() const {
    if (!fDocument || fAnchor == fCaret) {
        return {};
    }
    const TTextPos first = std::min(fAnchor, fCaret);
    const TTextPos last = std::max(fAnchor, fCaret);
    const auto end = fLayout.Laid(last.Paragraph);
    if (end->Next() - first.Paragraph > fCopyLimit) {
        throw Exception(CopyLimitMessage().toStdString());
    }
    const TTextChunk chunk = fDocument->ReadChunk(first.Paragraph, end->Next());
    // The chunk ends with the last paragraph and its line break; the part
    // selected becomes a QString for the clipboard.
    const QStringView text(*chunk.Text);
    const qsizetype tail = end->Length() - last.Column + (end->EndsWithBreak() ? 1 : 0);
    const qsizetype from = first.Column;
    if (from < 0 || from > text.size()) {
        return {};
    }
    qsizetype length = text.size() - tail - from;
    if (length < 0 || length > text.size() - from) {
        length = text.size() - from;
    }
    return text.sliced(from, length).toString();
}

void TLargeLogView::CopySelection() {
    QString text = SelectedText();
    const TTextWiper wiper(text);
    if (!text.isEmpty()) {
        CopyToClipboard(text);
    }
}

void TLargeLogView::Copy() {
    CatchReadError([&] { CopySelection(); });
}

// ---- Input --------------------------------------------------------------------

void TLargeLogView::keyPressEvent(QKeyEvent* Event) {
    if (!fDocument) {
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    if (Event == QKeySequence::Copy) {
        CopySelection();
        return;
    }
    if (Event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    const bool extend = Event->modifiers().testFlag(Qt::ShiftModifier);
    const bool control = Event->modifiers().testFlag(Qt::ControlModifier);
    switch (Event->key()) {
    case Qt::Key_Home:
        if (control) {
            MoveCaret({0, 0}, extend);
        } else {
            const TRowPos row = fLayout.RowOf(fCaret);
            MoveCaret({fCaret.Paragraph, fLayout.Laid(row.Paragraph)->RowStart(row.Row)}, extend);
        }
        break;
    case Qt::Key_End:
        if (control) {
            MoveCaret(fLayout.EndOf(fDocument->LastParagraphStart()), extend);
            ScrollToEnd();
        } else {
            const TRowPos row = fLayout.RowOf(fCaret);
            MoveCaret({fCaret.Paragraph, fLayout.Laid(row.Paragraph)->RowEnd(row.Row)}, extend);
        }
        break;
    case Qt::Key_Up:
        MoveCaret(MoveCaretRows(fCaret, -1), extend);
        break;
    case Qt::Key_Down:
        MoveCaret(MoveCaretRows(fCaret, 1), extend);
        break;
    case Qt::Key_PageUp:
        ScrollRows(-(PageRows() - 1));
        MoveCaret(MoveCaretRows(fCaret, -(PageRows() - 1)), extend);
        break;
    case Qt::Key_PageDown:
        ScrollRows(PageRows() - 1);
        MoveCaret(MoveCaretRows(fCaret, PageRows() - 1), extend);
        break;
    case Qt::Key_Left:
        MoveCaret(fLayout.MoveColumns(fCaret, -1), extend);
        break;
    case Qt::Key_Right:
        MoveCaret(fLayout.MoveColumns(fCaret, 1), extend);
        break;
    case Qt::Key_Escape:
        if (WaitingForLine()) {
            CancelGoToLine();
        } else if (Finding()) {
            CancelFind();
        } else if (fWork.CancelCount()) {
            viewport()->update();
        } else {
            QAbstractScrollArea::keyPressEvent(Event);
        }
        break;
    default:
        QAbstractScrollArea::keyPressEvent(Event);
    }
}

void TLargeLogView::mousePressEvent(QMouseEvent* Event) {
    if (!fDocument || Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    const QPoint point = Event->position().toPoint();
    MoveCaret(TParagraphLayout::HitTest(ScreenRows(), point.x() - kMargin, point.y()),
              Event->modifiers().testFlag(Qt::ShiftModifier));
}

void TLargeLogView::mouseMoveEvent(QMouseEvent* Event) {
    if (!fDocument || !Event->buttons().testFlag(Qt::LeftButton)) {
        return;
    }
    // Dragging past the top or the bottom scrolls a row at a time.
    QPoint point = Event->position().toPoint();
    if (point.y() < 0) {
        ScrollRows(-1);
        point.setY(0);
    } else if (point.y() >= viewport()->height()) {
        ScrollRows(1);
        point.setY(viewport()->height() - 1);
    }
    fCaret = TParagraphLayout::HitTest(ScreenRows(), point.x() - kMargin, point.y());
    viewport()->update();
}

void TLargeLogView::mouseDoubleClickEvent(QMouseEvent* Event) {
    mousePressEvent(Event);
}

void TLargeLogView::wheelEvent(QWheelEvent* Event) {
    if (!fDocument) {
        return;
    }
    // Taken even when scrolling fails on a read error.
    Event->accept();
    fWheelRest += Event->angleDelta().y();
    const int steps = fWheelRest / 120;
    fWheelRest -= steps * 120;
    if (steps != 0) {
        ScrollRows(-static_cast<std::int64_t>(steps) * QApplication::wheelScrollLines());
    }
}

void TLargeLogView::focusInEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusInEvent(Event);
    viewport()->update();
}

void TLargeLogView::focusOutEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusOutEvent(Event);
    viewport()->update();
}

// ---- Background work ----------------------------------------------------------

void TLargeLogView::Find(const TFindWhat& What, bool Backward,
                         std::shared_ptr<const TTextMatcher> Matcher) {
    CancelFind();
    fWrapText.clear();
    fNumbering = false;
    fFindBackward = Backward;
    if (!fDocument || What.Needle.empty()) {
        viewport()->update();
        return;
    }
    CatchReadError([&] {
        // The count follows the search, once per What.
        std::shared_ptr<const TTextMatcher> counted =
            Matcher ? Matcher
                    : std::shared_ptr<const TTextMatcher>(
                          MakeNeedleMatcher(What.Needle, What.MatchCase, false));
        TFindRequest request;
        request.Needle = What.Needle;
        request.MatchCase = What.MatchCase;
        request.Backward = Backward;
        request.Matcher = std::move(Matcher);
        request.From = Backward ? std::min(fAnchor, fCaret) : std::max(fAnchor, fCaret);
        if (Backward) {
            const auto laid = fLayout.Laid(request.From.Paragraph);
            request.FromTail =
                laid->Length() - request.From.Column + (laid->EndsWithBreak() ? 1 : 0);
            request.FromEnd = laid->Next();
        }
        fWork.Find(std::move(request), true);
        fWork.Count(What, std::move(counted));
    });
    viewport()->update();
}

void TLargeLogView::CancelFind() noexcept {
    if (fWork.CancelFind()) {
        viewport()->update();
    }
}

void TLargeLogView::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() != fPoll.timerId()) {
        QAbstractScrollArea::timerEvent(Event);
        return;
    }
    const bool indexing = fWork.Indexing();
    fWork.Poll();
    // A handler may have closed the view.
    if (fDocument && indexing && !fWork.Indexing()) {
        emit Indexed();
    }
    if (fDocument && fNumbering) {
        const std::optional<TBackgroundWork::TMatchNumber> number = fWork.MatchNumber();
        if (number != fShownNumber) {
            fShownNumber = number;
            viewport()->update();
        }
    }
    if (fDocument && fPendingLine) {
        TryGoToLine();
    }
}

void TLargeLogView::GoToLine(std::uint64_t Line) {
    if (!fDocument) {
        return;
    }
    fPendingLine = Line;
    CatchReadError([&] { TryGoToLine(); });
    viewport()->update();
}

void TLargeLogView::CancelGoToLine() noexcept {
    if (fPendingLine) {
        fPendingLine.reset();
        viewport()->update();
    }
}

void TLargeLogView::TryGoToLine() {
    const std::optional<TLineSpan> span = fWork.LocateLine(*fPendingLine);
    if (!span) {
        return;
    }
    fPendingLine.reset();
    // The index gives the line's place in the file as it was read; a file
    // changed since (even with its size and modification time put back)
    // would show another file's text there. The background work looks only
    // every few polls, so the jump looks now.
    if (fDocument->ChangedOnDisk()) {
        QTimer::singleShot(0, this, [this] { ReportChanged(); });
        return;
    }
    // The line runs from the start of its first paragraph to the end of the
    // text of its last (a long line is cut into several).
    const TTextPos first{span->Start, 0};
    fAnchor = first;
    fCaret = span->TextEnd > span->Start
                 ? fLayout.EndOf(fDocument->ParagraphStartAt(span->TextEnd - 1))
                 : first;
    SetTop({span->Start, 0});
}

void TLargeLogView::SearchEnded(const std::optional<TBackgroundWork::TMatch>& Match,
                                const QString& Needle) {
    if (Match) {
        SetSelection(Match->first, Match->second);
        fWrapText = fWork.Wrapped() ? WrapText(fFindBackward) : QString();
        fNumbering = true;
        fShownNumber.reset();
        fWork.NumberMatch(Match->first);
    }
    // The progress badge goes before a "Cannot find" box can cover it.
    viewport()->repaint();
    emit FindFinished(Match.has_value(), Needle);
}

void TLargeLogView::ReportChanged() {
    if (!fDocument || fChangeReported) {
        return;
    }
    fChangeReported = true;
    const QString name = QString::fromStdString(DisplayName(fDocument->File().Path()));
    Close();
    emit FileChanged(name);
}

} // namespace vortelle
