#include "app/Badge.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace vortelle {

namespace {

// The badge's gap to the corner of what it sits on.
constexpr int kBadgeGap = 4;

} // namespace

QRect PaintBadge(QPainter& Painter, const QPoint& TopRight, const QString& Text,
                 const QPalette& Palette, const QFont& Font) {
    const QFontMetrics metrics(Font);
    QRect box = metrics.boundingRect(Text).adjusted(-6, -3, 6, 3);
    box.moveTopRight(TopRight);
    Painter.fillRect(box, Palette.brush(QPalette::ToolTipBase));
    Painter.setPen(Palette.color(QPalette::ToolTipText));
    Painter.drawRect(box.adjusted(0, 0, -1, -1));
    Painter.drawText(box, Qt::AlignCenter, Text);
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

void PlaceBadge(QLabel& Badge, const QWidget& Over, const QString& Text) {
    if (Text.isEmpty()) {
        Badge.hide();
        Badge.clear();
        return;
    }
    Badge.setText(Text);
    Badge.adjustSize();
    const QWidget* const parent = Badge.parentWidget();
    const QPoint topRight = parent != nullptr ? Over.mapTo(parent, Over.rect().topRight())
                                              : Over.mapToGlobal(Over.rect().topRight());
    Badge.move(topRight.x() - Badge.width() + 1 - kBadgeGap, topRight.y() + kBadgeGap);
    Badge.raise();
    Badge.show();
}

} // namespace vortelle
