/*
 * Draws short texts as small boxes in tooltip colours, either straight through a caller's painter
 * or as a label that is made hidden and then filled, sized and moved at each placement.
 */
#include "app/Badge.h"

#include "view/PaneModel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace vortelle {

QRect PaintBadge(QPainter& Painter, const QPoint& TopRight, const QString& Shown,
                 const QPalette& Palette, const QFont& Font) {
    const QFontMetrics metrics(Font);
    QRect box = metrics.boundingRect(QRect(), Qt::AlignCenter, Shown)
                    .adjusted(-kBadgePadX, -kBadgePadY, kBadgePadX, kBadgePadY);
    box.moveTopRight(TopRight);
    Painter.fillRect(box, Palette.brush(QPalette::ToolTipBase));
    Painter.setPen(Palette.color(QPalette::ToolTipText));
    // The outline pen reaches one pixel beyond the rectangle's width and height, so the rectangle
    // is shrunk by one to keep the line on the filled box.
    Painter.drawRect(box.adjusted(0, 0, -1, -1));
    Painter.drawText(box, Qt::AlignCenter, Shown);
    return box;
}

QLabel* MakeBadgeLabel(QWidget* Parent, const QString& ObjectName) {
    auto* const badge = new QLabel(Parent);
    badge->setObjectName(ObjectName);
    badge->setTextFormat(Qt::PlainText);
    badge->setAutoFillBackground(true);
    badge->setBackgroundRole(QPalette::ToolTipBase);
    badge->setForegroundRole(QPalette::ToolTipText);
    badge->setFrameShape(QFrame::Box);
    badge->setMargin(3);
    badge->setIndent(4);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->hide();
    return badge;
}

void PlaceBadge(QLabel& Badge, const QWidget& Over, const QString& Shown, Qt::Corner Corner) {
    if (Shown.isEmpty()) {
        Badge.hide();
        Badge.clear();
        return;
    }
    Badge.setText(Shown);
    // The position below is worked out from the label's width and height, so it must take the size
    // of the new text first.
    Badge.adjustSize();
    const QWidget* const parent = Badge.parentWidget();
    const bool bottom = Corner == Qt::BottomRightCorner;
    const QPoint corner = bottom ? Over.rect().bottomRight() : Over.rect().topRight();
    const QPoint at = parent != nullptr ? Over.mapTo(parent, corner) : Over.mapToGlobal(corner);
    // QRect corners name the last pixel inside, hence the + 1: with the corner at x 199, a badge
    // 50 wide starts at 150 and ends on 199, before the gap moves it left.
    Badge.move(at.x() - Badge.width() + 1 - kBadgeGap,
               bottom ? at.y() - Badge.height() + 1 - kBadgeGap : at.y() + kBadgeGap);
    Badge.raise();
    Badge.show();
}

} // namespace vortelle
