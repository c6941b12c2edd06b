#include "app/RulerStrip.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>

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

// Colour Share (0 to 1) of the way towards Towards, opaque; in whole
// numbers, as a dense lane blends a thousand ticks a paint.
QColor Blend(TRgb Colour, TRgb Towards, double Share) noexcept {
    const int weight = static_cast<int>(Share * 256 + 0.5);
    const auto mix = [weight](int From, int To) {
        return From + (((To - From) * weight + 128) >> 8);
    };
    return {mix(Colour.R, Towards.R), mix(Colour.G, Towards.G), mix(Colour.B, Towards.B)};
}

TRgb RgbOf(const QColor& Colour) noexcept {
    return {static_cast<std::uint8_t>(Colour.red()), static_cast<std::uint8_t>(Colour.green()),
            static_cast<std::uint8_t>(Colour.blue())};
}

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
    const QColor face = palette().color(QPalette::Window);
    painter.fillRect(rect(), face);
    TRulerModel* const model = fModel();
    if (model == nullptr) {
        return;
    }
    const TRulerPicture picture = model->RulerPicture(width(), height());
    QColor shade = palette().color(QPalette::Highlight);
    shade.setAlpha(60);
    if (picture.SpanHeight > 0) {
        const QRectF span(0, picture.SpanTop, width(), picture.SpanHeight);
        painter.fillRect(span, shade);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(span.adjusted(0, 0, -1, -1));
    }
    const TRgb plain = RgbOf(face);
    const TRgb shaded = RgbOf(Blend(plain, RgbOf(shade), shade.alphaF()));
    for (const TRulerTick& tick : picture.Ticks) {
        // A tick's strength is its opacity: its colour blended here with
        // what lies under its middle, the strip or the span, so that the
        // many small boxes of a dense lane fill as cheaply as opaque ones.
        const double middle = tick.Top + tick.Height / 2;
        const TRgb under =
            middle >= picture.SpanTop && middle < picture.SpanTop + picture.SpanHeight ? shaded
                                                                                       : plain;
        painter.fillRect(QRectF(tick.Left, tick.Top, tick.Width, tick.Height),
                         Blend(under, TickColour(tick.Kind), tick.Strength));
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
