#include "app/LargeLogView.h"

#include "app/Application.h"
#include "crypto/SecureWipe.h"
#include "sysutil/File.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>

namespace vortelle {

namespace {

// The memo's document margin and tab stops.
constexpr qreal kMargin = 4;
constexpr qreal kTabStop = 80;
// Laid-out paragraphs kept before the cache starts over.
constexpr qsizetype kLaidCacheSize = 4096;
constexpr int kPollMs = 30;
// Polls between two looks at the file on disk.
constexpr int kChangePolls = 8;

} // namespace

TLargeLogView::TLaid::~TLaid() {
    Layout.reset();
    SecureWipeContainer(Paragraph.Text);
    if (!Text.isEmpty() && !Text.isDetached()) {
        return; // still shown elsewhere
    }
    SecureWipe(Text.data(), static_cast<std::size_t>(Text.size()) * sizeof(QChar));
}

TLargeLogView::TLargeLogView(QWidget* Parent) : QAbstractScrollArea(Parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setRange(0, 0);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int Value) { Guarded([&] { BarValueChanged(Value); }); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int Action) { Guarded([&] { BarAction(Action); }); });
    fPoll.setInterval(kPollMs);
    connect(&fPoll, &QTimer::timeout, this, [this] { Poll(); });
}

TLargeLogView::~TLargeLogView() {
    Close();
}

template <class F> void TLargeLogView::Guarded(F&& Step) {
    try {
        Step();
    } catch (const EReadError&) {
        // The file shrank under the view: say so once the event is over.
        QTimer::singleShot(0, this, [this] { ReportChanged(); });
    }
}

void TLargeLogView::Open(std::shared_ptr<TLogDocument> Document) {
    Close();
    fDocument = std::move(Document);
    fChangeReported = false;
    const std::uint64_t size = fDocument->Size();
    fShift = 0;
    while ((size >> fShift) > (std::uint64_t{1} << 30)) {
        ++fShift;
    }
    fIndexer = std::make_unique<TLogIndexer>(fDocument);
    fPoll.start();
    fPolls = 0;
    {
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setRange(0, static_cast<int>(size >> fShift));
    }
    SetTop({0, 0});
    viewport()->update();
}

void TLargeLogView::Close() noexcept {
    fPoll.stop();
    fSearch.reset();
    fIndexer.reset();
    fLaid.clear();
    fEndTop.reset();
    fDocument.reset();
    fParagraphCount = 0;
    fTop = {};
    fAnchor = fCaret = {};
    fBarValue = 0;
    {
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setRange(0, 0);
    }
    viewport()->update();
}

// ---- Layout -------------------------------------------------------------------

qreal TLargeLogView::LineHeight() const {
    return QFontMetricsF(font()).height();
}

int TLargeLogView::PageRows() const {
    return std::max(1, static_cast<int>((viewport()->height() - 2 * kMargin) / LineHeight()));
}

std::shared_ptr<const TLargeLogView::TLaid> TLargeLogView::Laid(std::uint64_t Paragraph) const {
    if (const auto found = fLaid.constFind(Paragraph); found != fLaid.constEnd()) {
        return found.value();
    }
    if (fLaid.size() >= kLaidCacheSize) {
        fLaid.clear();
    }
    auto laid = std::make_shared<TLaid>();
    laid->Paragraph = fDocument->ReadParagraph(Paragraph);
    laid->Text = QString::fromStdU16String(laid->Paragraph.Text);
    SecureWipeContainer(laid->Paragraph.Text);
    laid->Layout = std::make_unique<QTextLayout>(laid->Text, font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(kTabStop);
    laid->Layout->setTextOption(option);
    laid->Layout->setCacheEnabled(true);
    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * kMargin);
    qreal y = 0;
    laid->Layout->beginLayout();
    for (;;) {
        QTextLine line = laid->Layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    laid->Layout->endLayout();
    laid->Rows = std::max(1, laid->Layout->lineCount());
    laid->Height = y;
    fLaid.insert(Paragraph, laid);
    return laid;
}

std::uint64_t TLargeLogView::PreviousParagraph(std::uint64_t Paragraph) const {
    return fDocument->ParagraphStartAt(Paragraph - 1);
}

TLargeLogView::TRowPos TLargeLogView::MoveRows(TRowPos From, std::int64_t Rows) const {
    while (Rows > 0) {
        const auto laid = Laid(From.Paragraph);
        if (From.Row + Rows < laid->Rows) {
            From.Row += static_cast<int>(Rows);
            break;
        }
        if (laid->Paragraph.Last) {
            From.Row = laid->Rows - 1;
            break;
        }
        Rows -= laid->Rows - From.Row;
        From = {laid->Paragraph.Next, 0};
    }
    while (Rows < 0) {
        if (From.Row + Rows >= 0) {
            From.Row += static_cast<int>(Rows);
            break;
        }
        if (From.Paragraph == 0) {
            From.Row = 0;
            break;
        }
        Rows += From.Row + 1;
        From.Paragraph = PreviousParagraph(From.Paragraph);
        From.Row = Laid(From.Paragraph)->Rows - 1;
    }
    return From;
}

qreal TLargeLogView::RowHeight(TRowPos Row) const {
    const QTextLine line = Laid(Row.Paragraph)->Layout->lineAt(Row.Row);
    return line.isValid() ? line.height() : LineHeight();
}

TLargeLogView::TRowPos TLargeLogView::TopWithRowAtBottom(TRowPos Row) const {
    // Rows are as tall as their fonts make them (a fallback font for other
    // scripts is often taller), so walk up by the real heights.
    const qreal room = viewport()->height() - 2 * kMargin;
    qreal used = RowHeight(Row);
    TRowPos top = Row;
    for (;;) {
        const TRowPos above = MoveRows(top, -1);
        if (above == top) {
            break;
        }
        const qreal height = RowHeight(above);
        if (used + height > room + 0.001) {
            break;
        }
        used += height;
        top = above;
    }
    return top;
}

TLargeLogView::TRowPos TLargeLogView::EndTop() const {
    if (!fEndTop) {
        const std::uint64_t last = fDocument->LastParagraphStart();
        fEndTop = TopWithRowAtBottom({last, Laid(last)->Rows - 1});
    }
    return *fEndTop;
}

TLargeLogView::TRowPos TLargeLogView::RowOf(TTextPos Pos) const {
    const auto laid = Laid(Pos.Paragraph);
    const QTextLine line = laid->Layout->lineForTextPosition(static_cast<int>(Pos.Column));
    return {Pos.Paragraph, line.isValid() ? line.lineNumber() : laid->Rows - 1};
}

std::vector<TLargeLogView::TScreenRow> TLargeLogView::ScreenRows() const {
    std::vector<TScreenRow> rows;
    if (!fDocument) {
        return rows;
    }
    const qreal bottom = viewport()->height();
    qreal y = kMargin;
    TRowPos pos = fTop;
    for (;;) {
        const auto laid = Laid(pos.Paragraph);
        for (int r = pos.Row; r < laid->Rows && y < bottom; ++r) {
            rows.push_back({laid, r, y});
            const QTextLine line = laid->Layout->lineAt(r);
            y += line.isValid() ? line.height() : LineHeight();
        }
        if (y >= bottom || laid->Paragraph.Last) {
            break;
        }
        pos = {laid->Paragraph.Next, 0};
    }
    return rows;
}

QStringList TLargeLogView::VisibleRows() {
    QStringList texts;
    Guarded([&] {
        for (const TScreenRow& row : ScreenRows()) {
            const QTextLine line = row.Laid->Layout->lineAt(row.Row);
            texts.push_back(line.isValid() ? row.Laid->Text.mid(line.textStart(), line.textLength())
                                           : QString());
        }
    });
    return texts;
}

// ---- Scrolling ----------------------------------------------------------------

void TLargeLogView::SetTop(TRowPos Top) {
    if (!fDocument) {
        return;
    }
    Top.Row = std::clamp(Top.Row, 0, Laid(Top.Paragraph)->Rows - 1);
    fTop = std::min(Top, EndTop());
    SyncBar();
    viewport()->update();
}

void TLargeLogView::SyncBar() {
    QScrollBar* const bar = verticalScrollBar();
    const int maximum = bar->maximum();
    int value = maximum;
    if (fTop != EndTop()) {
        const auto laid = Laid(fTop.Paragraph);
        const std::uint64_t span = laid->Paragraph.Next - laid->Paragraph.Start;
        const std::uint64_t byte = fTop.Paragraph + span * static_cast<std::uint64_t>(fTop.Row) /
                                                        static_cast<std::uint64_t>(laid->Rows);
        value = std::min(static_cast<int>(byte >> fShift), std::max(0, maximum - 1));
    }
    fBarValue = value;
    bar->setPageStep(std::max(
        1,
        static_cast<int>((std::uint64_t{100} * static_cast<std::uint64_t>(PageRows())) >> fShift)));
    bar->setSingleStep(1);
    fSyncingBar = true;
    bar->setValue(value);
    fSyncingBar = false;
}

void TLargeLogView::BarValueChanged(int Value) {
    if (fSyncingBar || Value == fBarValue || !fDocument) {
        return;
    }
    if (Value >= verticalScrollBar()->maximum()) {
        SetTop(EndTop());
        return;
    }
    const std::uint64_t byte = static_cast<std::uint64_t>(Value) << fShift;
    const std::uint64_t start = fDocument->ParagraphStartAt(byte);
    const auto laid = Laid(start);
    const std::uint64_t span = std::max<std::uint64_t>(1, laid->Paragraph.Next - start);
    const auto row =
        static_cast<int>(static_cast<std::uint64_t>(laid->Rows) * (byte - start) / span);
    SetTop({start, row});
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
        SetTop(MoveRows(fTop, Rows));
    }
}

void TLargeLogView::ScrollToStart() {
    SetTop({0, 0});
}

void TLargeLogView::ScrollToEnd() {
    if (fDocument) {
        SetTop(EndTop());
    }
}

void TLargeLogView::EnsureVisible(TTextPos Pos) {
    const TRowPos row = RowOf(Pos);
    if (row < fTop) {
        SetTop(row);
        return;
    }
    const TRowPos top = TopWithRowAtBottom(row);
    if (top > fTop) {
        SetTop(top);
    }
}

void TLargeLogView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    fLaid.clear();
    fEndTop.reset();
    Guarded([&] { SetTop(fTop); });
}

// ---- Painting -----------------------------------------------------------------

void TLargeLogView::paintEvent(QPaintEvent* /*Event*/) {
    QPainter painter(viewport());
    if (!fDocument) {
        return;
    }
    Guarded([&] {
        const TTextPos first = std::min(fAnchor, fCaret);
        const TTextPos last = std::max(fAnchor, fCaret);
        QTextCharFormat selected;
        selected.setBackground(palette().brush(QPalette::Highlight));
        selected.setForeground(palette().brush(QPalette::HighlightedText));
        const QRectF clip = viewport()->rect();
        const std::vector<TScreenRow> rows = ScreenRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Each paragraph is drawn once, from its first row on screen.
            if (i > 0 && rows[i].Laid == rows[i - 1].Laid) {
                continue;
            }
            const TLaid& laid = *rows[i].Laid;
            const QTextLine line = laid.Layout->lineAt(rows[i].Row);
            const QPointF origin(kMargin, rows[i].Top - (line.isValid() ? line.y() : 0));
            QList<QTextLayout::FormatRange> ranges;
            const std::uint64_t start = laid.Paragraph.Start;
            if (first != last && first.Paragraph <= start && start <= last.Paragraph) {
                const qsizetype from = start == first.Paragraph ? first.Column : 0;
                const qsizetype to = start == last.Paragraph ? last.Column : laid.Text.size();
                if (to > from) {
                    ranges.push_back(
                        {static_cast<int>(from), static_cast<int>(to - from), selected});
                }
            }
            laid.Layout->draw(&painter, origin, ranges, clip);
            if (hasFocus() && fCaret.Paragraph == start) {
                laid.Layout->drawCursor(&painter, origin, static_cast<int>(fCaret.Column));
            }
        }
        // Background work shows its progress inside the view, at the top right.
        QString progress;
        if (fSearch) {
            progress = QStringLiteral("Finding %1% (Esc cancels)")
                           .arg(static_cast<int>(fSearch->Progress() * 100));
        } else if (Indexing()) {
            progress =
                QStringLiteral("Indexing %1%").arg(static_cast<int>(fIndexer->Progress() * 100));
        }
        if (!progress.isEmpty()) {
            const QFontMetrics metrics(font());
            QRect box = metrics.boundingRect(progress).adjusted(-6, -3, 6, 3);
            box.moveTopRight(viewport()->rect().topRight() + QPoint(-4, 4));
            painter.fillRect(box, palette().brush(QPalette::ToolTipBase));
            painter.setPen(palette().color(QPalette::ToolTipText));
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.drawText(box, Qt::AlignCenter, progress);
        }
    });
}

// ---- Selection and caret ------------------------------------------------------

TTextPos TLargeLogView::HitTest(QPoint Point) const {
    const std::vector<TScreenRow> rows = ScreenRows();
    if (rows.empty()) {
        return {};
    }
    const TScreenRow* hit = &rows.front();
    for (const TScreenRow& row : rows) {
        if (row.Top <= Point.y()) {
            hit = &row;
        }
    }
    const QTextLine line = hit->Laid->Layout->lineAt(hit->Row);
    const int column = line.isValid() ? line.xToCursor(Point.x() - kMargin) : 0;
    return {hit->Laid->Paragraph.Start, column};
}

TTextPos TLargeLogView::MoveCaretRows(TTextPos From, int Rows) const {
    const TRowPos row = RowOf(From);
    const auto laid = Laid(row.Paragraph);
    const QTextLine line = laid->Layout->lineAt(row.Row);
    const qreal x = line.isValid() ? line.cursorToX(static_cast<int>(From.Column)) : 0;
    const TRowPos target = MoveRows(row, Rows);
    const auto targetLaid = Laid(target.Paragraph);
    const QTextLine targetLine = targetLaid->Layout->lineAt(target.Row);
    return {target.Paragraph, targetLine.isValid() ? targetLine.xToCursor(x) : 0};
}

TTextPos TLargeLogView::MoveCaretColumns(TTextPos From, int Columns) const {
    const auto laid = Laid(From.Paragraph);
    const qsizetype column = From.Column + Columns;
    if (column < 0) {
        if (From.Paragraph == 0) {
            return {0, 0};
        }
        const std::uint64_t previous = PreviousParagraph(From.Paragraph);
        return {previous, Laid(previous)->Text.size()};
    }
    if (column > laid->Text.size()) {
        return laid->Paragraph.Last ? TTextPos{From.Paragraph, laid->Text.size()}
                                    : TTextPos{laid->Paragraph.Next, 0};
    }
    return {From.Paragraph, column};
}

void TLargeLogView::MoveCaret(TTextPos To, bool Extend) {
    fCaret = To;
    if (!Extend) {
        fAnchor = To;
    }
    EnsureVisible(To);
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
    const std::uint64_t last = fDocument->LastParagraphStart();
    fAnchor = {0, 0};
    fCaret = {last, Laid(last)->Text.size()};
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
    const auto lastLaid = Laid(last.Paragraph);
    const TParagraph& end = lastLaid->Paragraph;
    if (end.Next - first.Paragraph > fCopyLimit) {
        throw Exception(CopyLimitMessage().toStdString());
    }
    const TTextChunk chunk = fDocument->ReadChunk(first.Paragraph, end.Next);
    // The chunk ends with the last paragraph and its line break.
    const QStringView text(*chunk.Text);
    const qsizetype tail = lastLaid->Text.size() - last.Column + (end.EndsWithBreak() ? 1 : 0);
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

void TLargeLogView::Copy() {
    QString text;
    Guarded([&] { text = SelectedText(); });
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

// ---- Input --------------------------------------------------------------------

void TLargeLogView::keyPressEvent(QKeyEvent* Event) {
    if (!fDocument) {
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    if (Event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (Event == QKeySequence::SelectAll) {
        Guarded([&] { SelectAll(); });
        return;
    }
    const bool extend = Event->modifiers().testFlag(Qt::ShiftModifier);
    const bool control = Event->modifiers().testFlag(Qt::ControlModifier);
    bool handled = true;
    Guarded([&] {
        switch (Event->key()) {
        case Qt::Key_Home:
            if (control) {
                MoveCaret({0, 0}, extend);
            } else {
                const TRowPos row = RowOf(fCaret);
                MoveCaret(
                    {fCaret.Paragraph, Laid(row.Paragraph)->Layout->lineAt(row.Row).textStart()},
                    extend);
            }
            break;
        case Qt::Key_End:
            if (control) {
                const std::uint64_t last = fDocument->LastParagraphStart();
                MoveCaret({last, Laid(last)->Text.size()}, extend);
                ScrollToEnd();
            } else {
                const TRowPos row = RowOf(fCaret);
                const auto laid = Laid(row.Paragraph);
                const QTextLine line = laid->Layout->lineAt(row.Row);
                qsizetype end = line.textStart() + line.textLength();
                if (row.Row + 1 < laid->Rows && end > line.textStart()) {
                    --end; // before the space the row wraps at
                }
                MoveCaret({fCaret.Paragraph, end}, extend);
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
            MoveCaret(MoveCaretColumns(fCaret, -1), extend);
            break;
        case Qt::Key_Right:
            MoveCaret(MoveCaretColumns(fCaret, 1), extend);
            break;
        case Qt::Key_Escape:
            if (fSearch) {
                CancelFind();
            } else {
                handled = false;
            }
            break;
        default:
            handled = false;
        }
    });
    if (!handled) {
        QAbstractScrollArea::keyPressEvent(Event);
    }
}

void TLargeLogView::mousePressEvent(QMouseEvent* Event) {
    if (!fDocument || Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    Guarded([&] {
        MoveCaret(HitTest(Event->position().toPoint()),
                  Event->modifiers().testFlag(Qt::ShiftModifier));
    });
}

void TLargeLogView::mouseMoveEvent(QMouseEvent* Event) {
    if (!fDocument || !Event->buttons().testFlag(Qt::LeftButton)) {
        return;
    }
    Guarded([&] {
        // Dragging past the top or the bottom scrolls a row at a time.
        QPoint point = Event->position().toPoint();
        if (point.y() < 0) {
            ScrollRows(-1);
            point.setY(0);
        } else if (point.y() >= viewport()->height()) {
            ScrollRows(1);
            point.setY(viewport()->height() - 1);
        }
        fCaret = HitTest(point);
        viewport()->update();
    });
}

void TLargeLogView::mouseDoubleClickEvent(QMouseEvent* Event) {
    mousePressEvent(Event);
}

void TLargeLogView::wheelEvent(QWheelEvent* Event) {
    if (!fDocument) {
        return;
    }
    fWheelRest += Event->angleDelta().y();
    const int steps = fWheelRest / 120;
    fWheelRest -= steps * 120;
    if (steps != 0) {
        Guarded([&] {
            ScrollRows(-static_cast<std::int64_t>(steps) * QApplication::wheelScrollLines());
        });
    }
    Event->accept();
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

void TLargeLogView::Find(const QString& Needle, bool MatchCase, bool Backward) {
    CancelFind();
    if (!fDocument || Needle.isEmpty()) {
        return;
    }
    Guarded([&] {
        TFindRequest request;
        request.Needle = Needle.toStdU16String();
        request.MatchCase = MatchCase;
        request.Backward = Backward;
        request.From = Backward ? std::min(fAnchor, fCaret) : std::max(fAnchor, fCaret);
        if (Backward) {
            const auto laid = Laid(request.From.Paragraph);
            request.FromTail =
                laid->Text.size() - request.From.Column + (laid->Paragraph.EndsWithBreak() ? 1 : 0);
            request.FromEnd = laid->Paragraph.Next;
        }
        fSearch = std::make_unique<TLogSearch>(fDocument, std::move(request));
    });
    viewport()->update();
}

void TLargeLogView::CancelFind() noexcept {
    if (fSearch) {
        fSearch.reset();
        viewport()->update();
    }
}

void TLargeLogView::Poll() {
    if (!fDocument) {
        return;
    }
    const bool busy = fSearch || Indexing();
    if (fIndexer && fIndexer->Finished()) {
        if (fIndexer->Error()) {
            ReportChanged();
            return;
        }
        fParagraphCount = fIndexer->ParagraphCount();
        fIndexer.reset();
    }
    if (fSearch && fSearch->Finished()) {
        const std::unique_ptr<TLogSearch> search = std::move(fSearch);
        if (search->Error()) {
            ReportChanged();
            return;
        }
        const auto match = search->Match();
        if (match) {
            Guarded([&] { SetSelection(match->first, match->second); });
        }
        // The progress badge goes before a "Cannot find" box can cover it.
        viewport()->repaint();
        emit FindFinished(match.has_value(), QString::fromStdU16String(search->Request().Needle));
    }
    if (++fPolls % kChangePolls == 0 && fDocument && fDocument->ChangedOnDisk()) {
        ReportChanged();
        return;
    }
    if (busy) {
        viewport()->update();
    }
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
