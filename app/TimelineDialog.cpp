/*
 * Draws a log's timeline and passes the pointer's actions to its model. The dialog owns the
 * TTimelineModel that its view refers to: the view gives the model its size and the pointer's
 * position, and paints what Picture() returns. Fresh data comes in through the Ask callback, on
 * Open, on each timer tick and after a click. The model reaches the dialog through TTimelineHost,
 * where Redraw schedules a repaint and ShowTime passes a click on to the window.
 */
#include "app/TimelineDialog.h"

#include "view/LevelColours.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace vortelle {

namespace {

// The length is passed because a view need not end in a null; the units are copied.
QString Shown(std::u16string_view Text) {
    return QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
}

QColor PieceColour(ETimelinePiece Kind) {
    // Errors and warnings in their level's colour; the rest in the quiet
    // colour of debug lines, so the two stand out over it.
    const ELevel level = Kind == ETimelinePiece::Error     ? ELevel::Error
                         : Kind == ETimelinePiece::Warning ? ELevel::Warning
                                                           : ELevel::Debug;
    const TRgb rgb = LevelColour(level).value_or(TRgb{0x80, 0x80, 0x80});
    return {rgb.R, rgb.G, rgb.B};
}

} // namespace

TTimelineView::TTimelineView(QWidget* Parent, TTimelineModel& Model)
    : QWidget(Parent), fModel(Model) {
    setObjectName(QStringLiteral("pbxTimeline"));
    // Without tracking, Qt sends moves only while a button is held, and hovering would do nothing.
    setMouseTracking(true);
    setMinimumSize(360, 120);
    setCursor(Qt::PointingHandCursor);
}

void TTimelineView::paintEvent(QPaintEvent* /*Event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const TTimelinePicture picture = fModel.Picture();
    if (picture.Screen) {
        QColor screen = palette().color(QPalette::Highlight);
        screen.setAlpha(70);
        const TTimelineRect& box = *picture.Screen;
        painter.fillRect(QRectF(box.Left, box.Top, box.Width, box.Height), screen);
    }
    for (const TTimelinePiece& piece : picture.Pieces) {
        painter.fillRect(QRectF(piece.Box.Left, piece.Box.Top, piece.Box.Width, piece.Box.Height),
                         PieceColour(piece.Kind));
    }
    if (picture.Screen) {
        // Framed over the bars, so that it shows on the highest of them.
        const TTimelineRect& box = *picture.Screen;
        painter.setPen(palette().color(QPalette::Highlight));
        // A one-pixel pen is centred on its path, so the half pixel puts the frame on whole
        // pixels: Left 10 and Width 20 run from 10.5 to 29.5, covering pixels 10 to 29. The lower
        // bound of 1 keeps a very narrow box visible.
        painter.drawRect(QRectF(box.Left + 0.5, box.Top + 0.5, std::max(1.0, box.Width - 1),
                                std::max(1.0, box.Height - 1)));
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.drawLine(QPointF(0, picture.AxisY + 0.5), QPointF(width(), picture.AxisY + 0.5));
    const QFontMetrics metrics(font());
    for (const TTimelineLabel& label : picture.Labels) {
        const QString text = Shown(label.Text);
        // In a widget 200 wide, a text 40 wide at X 190 would start at 170 and is moved to 160. A
        // text wider than the widget starts at 0; the inner max keeps the upper bound from
        // dropping below the lower, which std::clamp requires.
        const int textWidth = metrics.horizontalAdvance(text);
        // Centred on its time, kept inside the picture.
        const double left = std::clamp(label.X - textWidth / 2.0, 0.0,
                                       std::max(0.0, static_cast<double>(width() - textWidth)));
        painter.drawLine(QPointF(label.X, picture.AxisY), QPointF(label.X, picture.AxisY + 3));
        // drawText takes the baseline, so adding the ascent puts the text's top at the end of the
        // tick.
        painter.drawText(QPointF(left, picture.AxisY + 3 + metrics.ascent()), text);
    }
}

void TTimelineView::resizeEvent(QResizeEvent* Event) {
    fModel.SetSize(width(), height());
    QWidget::resizeEvent(Event);
}

void TTimelineView::mouseMoveEvent(QMouseEvent* Event) {
    fModel.Hover(Event->position().x());
}

void TTimelineView::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        fModel.Click(Event->position().x());
    }
}

void TTimelineView::leaveEvent(QEvent* /*Event*/) {
    fModel.Leave();
}

TTimelineDialog::TTimelineDialog(QWidget* Parent, std::function<void(TTimelineModel&)> Ask,
                                 std::function<void(std::int64_t, std::size_t)> Show)
    : QDialog(Parent), fRefresh(std::move(Ask)), fShow(std::move(Show)) {
    setObjectName(QStringLiteral("dlgTimeline"));
    setWindowTitle(Shown(kTimelineTitle));
    setModal(false);
    fView = new TTimelineView(this, fModel);
    fStatus = new QLabel(this);
    fStatus->setObjectName(QStringLiteral("lblTimelineStatus"));
    fStatus->setTextFormat(Qt::PlainText);
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(fView, 1);
    layout->addWidget(fStatus);
    resize(640, 200);
    fTimer = new QTimer(this);
    fTimer->setInterval(kRefreshMs);
    connect(fTimer, &QTimer::timeout, this, [this] { Refresh(); });
    // finished follows accept, reject and closing, but not a bare hide().
    connect(this, &QDialog::finished, fTimer, &QTimer::stop);
    Redraw();
}

TTimelineDialog::~TTimelineDialog() = default;

void TTimelineDialog::Open() {
    // Comes before show(), so the first paint need not wait 100 ms for the timer.
    Refresh();
    show();
    raise();
    activateWindow();
    fTimer->start();
}

void TTimelineDialog::Refresh() {
    fRefresh(fModel);
}

void TTimelineDialog::Clear() {
    fModel.Clear();
}

void TTimelineDialog::Redraw() {
    if (fView != nullptr) {
        fView->update();
    }
    if (fStatus != nullptr) {
        fStatus->setText(Shown(fModel.Status()));
    }
}

void TTimelineDialog::ShowTime(std::int64_t Micros, std::size_t Bucket) {
    // Goes before Refresh, which asks for the lines on screen that this call may just have moved.
    fShow(Micros, Bucket);
    // The mark of the screen follows at once.
    Refresh();
}

} // namespace vortelle
