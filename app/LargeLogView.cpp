/*
 * Turns Qt's events into calls on the model and paints the rows the model hands back, each
 * paragraph in a single draw. The model is built on this widget as its host and on fShaper for
 * laying out text, so a new font has to reach the shaper before the model is told to lay out
 * again. The vertical bar works in both directions: the user's moves arrive through valueChanged
 * and actionTriggered, while BarChanged writes the model's position with signals blocked.
 * Background work advances in Poll, driven by the timer that the model starts and stops through
 * the host methods.
 */
#include "app/LargeLogView.h"

#include "app/Badge.h"
#include "app/WipedMimeData.h"
#include "crypto/SecureWipe.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>

namespace vortelle {

namespace {

// The memo's document margin.
constexpr qreal kMargin = 4;

// The shortcuts come before the switch, which ignores modifiers: keyPressEvent passes Shift and
// Ctrl to the model separately. Keys without an entry, Enter among them, give no value and go to
// the base class.
std::optional<EViewKey> ViewKey(const QKeyEvent& Event) {
    if (Event.matches(QKeySequence::Copy)) {
        return EViewKey::Copy;
    }
    if (Event.matches(QKeySequence::SelectAll)) {
        return EViewKey::SelectAll;
    }
    switch (Event.key()) {
    case Qt::Key_Home:
        return EViewKey::Home;
    case Qt::Key_End:
        return EViewKey::End;
    case Qt::Key_Up:
        return EViewKey::Up;
    case Qt::Key_Down:
        return EViewKey::Down;
    case Qt::Key_PageUp:
        return EViewKey::PageUp;
    case Qt::Key_PageDown:
        return EViewKey::PageDown;
    case Qt::Key_Left:
        return EViewKey::Left;
    case Qt::Key_Right:
        return EViewKey::Right;
    case Qt::Key_Escape:
        return EViewKey::Escape;
    default:
        return std::nullopt;
    }
}

// Dragging the slider (SliderMove) has no entry, so it gives no value and reaches the model only
// through valueChanged, as a position and not as a step.
std::optional<EBarAction> ViewBarAction(int Action) {
    switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return EBarAction::RowDown;
    case QAbstractSlider::SliderSingleStepSub:
        return EBarAction::RowUp;
    case QAbstractSlider::SliderPageStepAdd:
        return EBarAction::PageDown;
    case QAbstractSlider::SliderPageStepSub:
        return EBarAction::PageUp;
    case QAbstractSlider::SliderToMinimum:
        return EBarAction::ToStart;
    case QAbstractSlider::SliderToMaximum:
        return EBarAction::ToEnd;
    default:
        return std::nullopt;
    }
}

} // namespace

TLargeLogView::TLargeLogView(QWidget* Parent)
    : QAbstractScrollArea(Parent), fModel(*this, fShaper) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setRange(0, 0);
    // The shaper gets its font before SetViewport gives the model a size, so that anything laid
    // out from then on is measured in the right font.
    fShaper.SetFont(font());
    SetViewport();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int Value) { fModel.BarMoved(Value); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int Action) { BarAction(Action); });
}

TLargeLogView::~TLargeLogView() {
    // Closed here, while the widget's own host methods can still be called; by the time the base
    // class destructor runs they are gone.
    fModel.Close();
}

void TLargeLogView::Open(std::shared_ptr<TLogDocument> Document) {
    SetViewport();
    fModel.Open(std::move(Document));
}

void TLargeLogView::SetViewport() {
    // The size is that of the viewport, without the scroll bar, and the margin passed is the one
    // paintEvent uses as the left edge of the text.
    fModel.SetViewport(viewport()->width(), viewport()->height(), kMargin, kMargin);
}

QStringList TLargeLogView::VisibleRows() {
    QStringList texts;
    for (const std::u16string& row : fModel.VisibleRows()) {
        texts.push_back(QString::fromStdU16String(row));
    }
    return texts;
}

QString TLargeLogView::SelectedText() const {
    const TWiped<std::u16string> selected = fModel.SelectedText();
    return QString::fromStdU16String(*selected);
}

QString TLargeLogView::CopyLimitMessage() const {
    // The namespace is spelled out because this method hides the free function of the same name.
    return QString::fromStdU16String(vortelle::CopyLimitMessage(fModel.CopyLimit()));
}

// ---- The host's side ----------------------------------------------------------

void TLargeLogView::Redraw() {
    viewport()->update();
}

void TLargeLogView::RedrawNow() {
    // Unlike update, which merges requests and paints later, repaint paints before it returns. It
    // must not be reached from paintEvent, or painting would call itself without end.
    viewport()->repaint();
}

void TLargeLogView::BarChanged() {
    QScrollBar* const bar = verticalScrollBar();
    // The model says where the bar stands; its own moves come back through
    // BarMoved and BarAction.
    const QSignalBlocker block(bar);
    // Range first, then value: the bar clamps a value to its current range, so the other order
    // could cut off a position that only the new range allows.
    bar->setRange(0, fModel.BarMaximum());
    bar->setPageStep(fModel.BarPageStep());
    bar->setSingleStep(1);
    bar->setValue(fModel.BarValue());
}

void TLargeLogView::BarAction(int Action) {
    // With no document open, or for an action without an entry, the bar is left to make its own
    // move.
    if (const std::optional<EBarAction> action = ViewBarAction(Action); action && IsOpen()) {
        fModel.BarAction(*action);
        // The bar applies its own step after this signal: it lands where the
        // rows are.
        verticalScrollBar()->setSliderPosition(fModel.BarValue());
    }
}

void TLargeLogView::PutOnClipboard(std::u16string_view Selected) {
    // The clipboard keeps one UTF-8 copy; this QString and the model's own
    // copy are wiped.
    QString text = QString::fromUtf16(Selected.data(), static_cast<qsizetype>(Selected.size()));
    CopyToClipboard(text);
}

void TLargeLogView::Post(std::function<void()> Step) {
    // A delay of zero runs the step from the event loop, after the present event is finished; if
    // the widget is destroyed before that, the step is discarded.
    QTimer::singleShot(0, this, std::move(Step));
}

void TLargeLogView::StartPolling() {
    fPoll.start(TBackgroundWork::kPollMs, this);
}

void TLargeLogView::StopPolling() {
    fPoll.stop();
}

void TLargeLogView::FindEnded(bool Found, const std::u16string& Needle) {
    emit FindFinished(Found, QString::fromStdU16String(Needle));
}

void TLargeLogView::LogChanged(const std::string& FileName) {
    emit FileChanged(QString::fromStdString(FileName));
}

// ---- Events -------------------------------------------------------------------

bool TLargeLogView::event(QEvent* Event) {
    const bool handled = QAbstractScrollArea::event(Event);
    if (Event->type() == QEvent::FontChange) {
        // In the reverse order the model would lay its rows out again with the old font.
        fShaper.SetFont(font());
        fModel.LayoutChanged();
    }
    return handled;
}

void TLargeLogView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    SetViewport();
}

void TLargeLogView::paintEvent(QPaintEvent* /*Event*/) {
    QPainter painter(viewport());
    if (!IsOpen()) {
        return;
    }
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    // The focus is passed in because the rows depend on it, which is why both focus handlers ask
    // for a repaint.
    const std::vector<TPaintRow> rows = fModel.PaintRows(hasFocus());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A paragraph is drawn once, from its first row on screen, with the
        // caret of whichever of its rows holds it.
        if (i > 0 && rows[i].Row.Laid == rows[i - 1].Row.Laid) {
            continue;
        }
        std::optional<std::ptrdiff_t> caret;
        // Looks through the paragraph's remaining rows on screen and keeps the first caret found,
        // since the caret may stand in a later row than the one that triggers the draw.
        for (std::size_t k = i; k < rows.size() && rows[k].Row.Laid == rows[i].Row.Laid; ++k) {
            caret = caret ? caret : rows[k].Caret;
        }
        const TLaidParagraph& laid = *rows[i].Row.Laid;
        // The cast is unchecked, so the shaper given to the model must produce TQtShapedParagraph
        // objects. The origin is that of the whole paragraph: if its first row on screen has Top 0
        // and lies 32 below the paragraph's start, drawing begins at -32 and the earlier rows fall
        // above the viewport. The selection is read from this row alone, so its range has to serve
        // the whole paragraph.
        static_cast<const TQtShapedParagraph&>(laid.Shaped())
            .Draw(painter, QPointF(kMargin, rows[i].Row.Top - laid.RowY(rows[i].Row.Row)),
                  rows[i].SelectedFrom, rows[i].SelectedTo, selected, caret, viewport()->rect());
    }
    // Background work shows its progress inside the view, at the top right;
    // what the last find did goes under it.
    const QString progress = QString::fromStdU16String(fModel.ProgressBadge());
    QPoint corner = viewport()->rect().topRight() + QPoint(-4, 4);
    if (!progress.isEmpty()) {
        // The find badge starts below the progress badge: a box whose last pixel row is 24 puts
        // the next one at 28. Without progress it takes the corner itself.
        corner.setY(PaintBadge(painter, corner, progress, palette(), font()).bottom() + 4);
    }
    const QString find = FindBadge();
    // An empty text is skipped, as PaintBadge would still draw a box from its padding.
    if (!find.isEmpty()) {
        PaintBadge(painter, corner, find, palette(), font());
    }
}

void TLargeLogView::keyPressEvent(QKeyEvent* Event) {
    const std::optional<EViewKey> key = ViewKey(*Event);
    if (!key || !fModel.Key(*key, Event->modifiers().testFlag(Qt::ShiftModifier),
                            Event->modifiers().testFlag(Qt::ControlModifier))) {
        // Esc with nothing to stop, and every other key, go on to the owner.
        QAbstractScrollArea::keyPressEvent(Event);
    }
}

void TLargeLogView::mousePressEvent(QMouseEvent* Event) {
    if (!IsOpen() || Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    fModel.Press(Event->position().x(), Event->position().y(),
                 Event->modifiers().testFlag(Qt::ShiftModifier));
}

void TLargeLogView::mouseMoveEvent(QMouseEvent* Event) {
    if (Event->buttons().testFlag(Qt::LeftButton)) {
        fModel.Drag(Event->position().x(), Event->position().y());
    }
}

void TLargeLogView::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        // The model is told before the base class sees the event, and for the left button only,
        // matching Press and Drag.
        fModel.Release();
    }
    QAbstractScrollArea::mouseReleaseEvent(Event);
}

void TLargeLogView::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (!IsOpen() || Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(Event);
        return;
    }
    fModel.DoubleClick(Event->position().x(), Event->position().y());
}

void TLargeLogView::wheelEvent(QWheelEvent* Event) {
    if (!IsOpen()) {
        return;
    }
    Event->accept();
    // Qt gives the angle in eighths of a degree, so a usual wheel notch is 120, positive when
    // turned away from the user. The base class is not called, or the bar would scroll as well.
    fModel.Wheel(Event->angleDelta().y(), QApplication::wheelScrollLines());
}

void TLargeLogView::focusInEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusInEvent(Event);
    viewport()->update();
}

void TLargeLogView::focusOutEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusOutEvent(Event);
    viewport()->update();
}

void TLargeLogView::timerEvent(QTimerEvent* Event) {
    // A tick of another timer goes to the base class; only the polling timer advances the model.
    if (Event->timerId() != fPoll.timerId()) {
        QAbstractScrollArea::timerEvent(Event);
        return;
    }
    fModel.Poll();
}

} // namespace vortelle
