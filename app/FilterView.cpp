/*
 * Paints the rows a filter keeps and passes keys, mouse, bar moves and timer ticks to the model,
 * which answers through the host methods when it wants a redraw, new bar values, a posted step or
 * polling. The widget itself keeps the width of the widest row painted, from which the horizontal
 * bar is sized. The row geometry is worked out in two places, in SetViewport for the model and in
 * paintEvent for drawing, and the two must stay equal, or a click would land on another row than
 * the one seen.
 */
#include "app/FilterView.h"

#include "app/Badge.h"
#include "app/WidgetText.h"
#include "app/WipedMimeData.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <climits>

namespace vortelle {

namespace {

// The memo's document margin.
constexpr int kMargin = 4;

// The platform's Copy and Select All shortcuts are tested first; the switch then looks at the key
// alone, so Ctrl+Home gives the same result as Home. Left and Right are absent because
// keyPressEvent deals with them before it calls this.
std::optional<EFilterKey> FilterKey(const QKeyEvent& Event) {
    if (Event.matches(QKeySequence::Copy)) {
        return EFilterKey::Copy;
    }
    if (Event.matches(QKeySequence::SelectAll)) {
        return EFilterKey::SelectAll;
    }
    switch (Event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return EFilterKey::Enter;
    case Qt::Key_Escape:
        return EFilterKey::Escape;
    case Qt::Key_Up:
        return EFilterKey::Up;
    case Qt::Key_Down:
        return EFilterKey::Down;
    case Qt::Key_PageUp:
        return EFilterKey::PageUp;
    case Qt::Key_PageDown:
        return EFilterKey::PageDown;
    case Qt::Key_Home:
        return EFilterKey::Home;
    case Qt::Key_End:
        return EFilterKey::End;
    default:
        return std::nullopt;
    }
}

} // namespace

TFilterView::TFilterView(QWidget* Parent) : QAbstractScrollArea(Parent), fModel(*this) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setRange(0, 0);
    horizontalScrollBar()->setRange(0, 0);
    SetViewport();
}

// The model is stopped here, while the widget can still answer its host calls: fPoll is declared
// after fModel, so it is destroyed before it.
TFilterView::~TFilterView() {
    fModel.Stop();
}

void TFilterView::Start(std::shared_ptr<const TLogDocument> Document,
                        std::shared_ptr<const TTextMatcher> Matcher, bool Invert,
                        const QString& Label) {
    // The width is cleared before the model can report new bar values, so that the rows of the
    // previous filter do not size the horizontal bar of this one.
    fWidest = 0;
    SetViewport();
    fModel.Start(std::move(Document), std::move(Matcher), Invert, Label.toStdU16String());
}

void TFilterView::SetViewport() {
    const QFontMetrics metrics(font());
    // The rows start below a strip kept for the badge: with a font height of 16 the strip is 16 +
    // 6 + 8 = 30 pixels. The row height is held at 1 or more, as in paintEvent.
    fModel.SetViewport(viewport()->height(), metrics.height() + 6 + 2 * kMargin, kMargin,
                       std::max(1, metrics.lineSpacing()));
}

QStringList TFilterView::VisibleRows() {
    QStringList rows;
    for (const std::u16string& row : fModel.VisibleRows()) {
        rows << QString::fromStdU16String(row);
    }
    return rows;
}

QString TFilterView::SelectedText() const {
    const TWiped<std::u16string> text = fModel.SelectedText();
    return QString::fromStdU16String(*text);
}

// ---- The host's side ------------------------------------------------------------

void TFilterView::BarChanged() {
    const QSignalBlocker block(verticalScrollBar());
    // The range is set before the value because a scroll bar clamps its value to the range it has
    // at that moment. With signals blocked, the new value does not come back to the model through
    // scrollContentsBy.
    verticalScrollBar()->setRange(0, fModel.BarMaximum());
    verticalScrollBar()->setPageStep(fModel.BarPageStep());
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setValue(fModel.BarValue());
    if (!IsOpen()) {
        fWidest = 0;
    }
    SyncHorizontalBar();
}

void TFilterView::SyncHorizontalBar() {
    const QSignalBlocker block(horizontalScrollBar());
    // The margin counts on both sides: a widest row of 900 in a viewport of 600 gives a maximum of
    // 900 + 8 - 600 = 308, and rows that fit give 0.
    horizontalScrollBar()->setRange(0, std::max(0, fWidest + 2 * kMargin - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(QFontMetrics(font()).averageCharWidth() * 4);
}

void TFilterView::PutOnClipboard(std::u16string_view Selected) {
    // The clipboard keeps one UTF-8 copy; this QString and the model's own
    // copy are wiped.
    QString text = QString::fromUtf16(Selected.data(), static_cast<qsizetype>(Selected.size()));
    CopyToClipboard(text);
}

void TFilterView::Post(std::function<void()> Step) {
    // The step runs from the event loop after the caller has returned; with this widget as context
    // it is dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, std::move(Step));
}

void TFilterView::StartPolling() {
    fPoll.start(TFilterViewModel::kPollMs, this);
}

void TFilterView::FindEnded(bool Found, const std::u16string& Needle) {
    emit FindFinished(Found, QString::fromStdU16String(Needle));
}

// ---- Events ---------------------------------------------------------------------

bool TFilterView::event(QEvent* Event) {
    const bool handled = QAbstractScrollArea::event(Event);
    if (Event->type() == QEvent::FontChange) {
        SetViewport();
    }
    return handled;
}

void TFilterView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    SetViewport();
}

void TFilterView::scrollContentsBy(int, int) {
    // Qt calls this for a move of either bar, so a sideways move also reports the unchanged
    // vertical value. The repaint is needed in both cases, as paintEvent reads the horizontal
    // value itself.
    fModel.BarMoved(verticalScrollBar()->value());
    viewport()->update();
}

void TFilterView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (!IsOpen()) {
        return;
    }
    const QFontMetrics metrics(font());
    const int height = std::max(1, metrics.lineSpacing());
    const int top = metrics.height() + 6 + 2 * kMargin;
    const int left = kMargin - horizontalScrollBar()->value();
    painter.setClipRect(0, top, viewport()->width(), viewport()->height());
    int y = top;
    for (TFilterPaintRow& row : fModel.PaintRows()) {
        QString text = QString::fromStdU16String(*row.Text);
        // Declared after text, so it is destroyed first, at the end of each pass, while text still
        // exists.
        const TTextWiper wiper(text);
        const QRect rect(0, y, viewport()->width(), height);
        y += height;
        if (row.Selected) {
            painter.fillRect(rect,
                             palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                             QPalette::Highlight));
        }
        painter.setPen(palette().color(row.Selected ? QPalette::HighlightedText : QPalette::Text));
        // The rectangle is far wider than any viewport so that bounds gives the row's full width,
        // even past the right edge; a quarter of INT_MAX leaves room to add the left offset
        // without overflow.
        const QRect textRect(left, rect.top(), INT_MAX / 4, height);
        QRect bounds;
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, text,
                         &bounds);
        fWidest = std::max(fWidest, bounds.width());
        if (row.Current && hasFocus()) {
            painter.setPen(palette().color(QPalette::Text));
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }
    // The badge above the rows: the filter, its lines, and what a find does.
    painter.setClipping(false);
    PaintBadge(painter, viewport()->rect().topRight() + QPoint(-4, 4), BadgeText(), palette(),
               font());
    // The bar is adjusted after painting has ended, not from inside it. Once SyncHorizontalBar has
    // raised the maximum the test is false, so later paints post nothing until a wider row
    // appears.
    if (horizontalScrollBar()->maximum() < fWidest + 2 * kMargin - viewport()->width()) {
        QTimer::singleShot(0, this, [this] { SyncHorizontalBar(); });
    }
}

void TFilterView::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Left || Event->key() == Qt::Key_Right) {
        horizontalScrollBar()->triggerAction(Event->key() == Qt::Key_Left
                                                 ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
        return;
    }
    const std::optional<EFilterKey> key = FilterKey(*Event);
    // A key the model does not take must go to the base class: key events start out accepted, so
    // an Esc dropped here would not reach the parent.
    if (!key || !fModel.Key(*key, Event->modifiers().testFlag(Qt::ShiftModifier))) {
        QAbstractScrollArea::keyPressEvent(Event);
    }
}

void TFilterView::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        fModel.Press(static_cast<int>(Event->position().y()),
                     Event->modifiers().testFlag(Qt::ShiftModifier));
    }
}

void TFilterView::mouseMoveEvent(QMouseEvent* Event) {
    // A move event has no button of its own, so the buttons held down are tested instead.
    if (Event->buttons().testFlag(Qt::LeftButton)) {
        fModel.Drag(static_cast<int>(Event->position().y()));
    }
}

void TFilterView::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        fModel.DoubleClick(static_cast<int>(Event->position().y()));
    }
}

void TFilterView::timerEvent(QTimerEvent* Event) {
    // Timers other than the polling one belong to the base class.
    if (Event->timerId() != fPoll.timerId()) {
        QAbstractScrollArea::timerEvent(Event);
        return;
    }
    fModel.Poll();
}

} // namespace vortelle
