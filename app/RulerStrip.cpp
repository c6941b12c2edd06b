#include "app/RulerStrip.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace vortelle {

namespace {

// QAbstractScrollArea's viewport margins are for its subclasses: the strip
// sets them through this.
class TMarginSetter final : public QAbstractScrollArea {
public:
    static void Set(QAbstractScrollArea& Area, int Right) {
        using TSetMargins = void (QAbstractScrollArea::*)(int, int, int, int);
        const TSetMargins set = &TMarginSetter::setViewportMargins;
        (Area.*set)(0, 0, Right, 0);
    }
};

} // namespace

TRulerStrip::TRulerStrip(QAbstractScrollArea& Parent, std::function<TRulerModel*()> Model)
    : QWidget(&Parent), fArea(Parent), fModel(std::move(Model)) {
    setObjectName(QStringLiteral("rulerStrip"));
    setCursor(Qt::PointingHandCursor);
    hide();
}

void TRulerStrip::SetShown(bool Shown) {
    TMarginSetter::Set(fArea, Shown ? kRulerWidth : 0);
    setVisible(Shown);
    Place();
}

void TRulerStrip::Place() {
    const QRect viewport = fArea.viewport()->geometry();
    setGeometry(viewport.right() + 1, viewport.top(), kRulerWidth, viewport.height());
    update();
}

void TRulerStrip::paintEvent(QPaintEvent* /*Event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    TRulerModel* const model = fModel();
    if (model == nullptr) {
        return;
    }
    const TRulerPicture picture = model->RulerPicture(width(), height());
    if (picture.SpanHeight > 0) {
        const QRectF span(0, picture.SpanTop, width(), picture.SpanHeight);
        QColor shade = palette().color(QPalette::Highlight);
        shade.setAlpha(60);
        painter.fillRect(span, shade);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(span.adjusted(0, 0, -1, -1));
    }
    for (const TRulerTick& tick : picture.Ticks) {
        const TRgb colour = TickColour(tick.Kind);
        // A tick's strength is its opacity over the strip and the span.
        painter.fillRect(QRectF(tick.Left, tick.Top, tick.Width, tick.Height),
                         QColor(colour.R, colour.G, colour.B,
                                static_cast<int>(std::lround(255 * tick.Strength))));
    }
}

void TRulerStrip::mousePressEvent(QMouseEvent* Event) {
    TRulerModel* const model = fModel();
    if (model == nullptr || Event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(Event);
        return;
    }
    model->RulerPress(Event->position().x(), Event->position().y(), height());
    update();
}

void TRulerStrip::mouseMoveEvent(QMouseEvent* Event) {
    TRulerModel* const model = fModel();
    if (model == nullptr || !Event->buttons().testFlag(Qt::LeftButton)) {
        QWidget::mouseMoveEvent(Event);
        return;
    }
    model->RulerDrag(Event->position().y(), height());
    update();
}

} // namespace vortelle
