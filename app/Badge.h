#pragma once

// Badges: short texts in tooltip colours over the upper right corner of a
// text area, where the large view shows the progress of its background work
// and both views show what the last find did. A badge is either painted by
// the view it sits on (PaintBadge) or a label over another widget
// (MakeBadgeLabel, PlaceBadge).

#include <QString>

class QFont;
class QLabel;
class QPainter;
class QPalette;
class QPoint;
class QRect;
class QWidget;

namespace vortelle {

// Paints Shown (its lines one under the other) as a badge whose upper right
// corner is TopRight, in Palette's tooltip colours and Font; returns the box
// painted.
QRect PaintBadge(QPainter& Painter, const QPoint& TopRight, const QString& Shown,
                 const QPalette& Palette, const QFont& Font);

// A badge label, child of Parent and hidden: clicks go through it.
QLabel* MakeBadgeLabel(QWidget* Parent, const QString& ObjectName);
// Shows Shown on Badge in the upper (or lower) right Corner of Over (a widget
// inside the badge's parent, such as a text area's viewport), or hides it
// when empty.
void PlaceBadge(QLabel& Badge, const QWidget& Over, const QString& Shown,
                Qt::Corner Corner = Qt::TopRightCorner);

} // namespace vortelle
