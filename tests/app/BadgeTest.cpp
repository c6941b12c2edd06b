// Badges over a text area: painted by a view, or a label over a widget.

#include "app/Badge.h"
#include "tests/app/AppTestSupport.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

namespace vortelle {
namespace {

// A badge's box holds each of its lines, one under the other: a text with a
// line break is a line higher than its first line alone, and as wide as its
// widest line.
TEST(Badge, APaintedBadgeHoldsEveryLineOfItsText) {
    QImage image(400, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const QPoint corner(390, 4);
    const QRect one = PaintBadge(painter, corner, "Filter: abc", QPalette(), font);
    const QRect two =
        PaintBadge(painter, corner, "Filter: abc\nFinding 12% (Esc cancels)", QPalette(), font);
    EXPECT_GT(two.height(), one.height() + metrics.height() / 2);
    EXPECT_GE(two.width(), metrics.horizontalAdvance("Finding 12% (Esc cancels)"));
    EXPECT_EQ(two.topRight(), corner);
}

// A label badge keeps the gap to the corner it is placed in, and hides when
// it has nothing to say.
TEST(Badge, ALabelGoesIntoTheCornerAskedForAndHidesWhenEmpty) {
    QWidget parent;
    parent.resize(300, 200);
    QWidget over(&parent);
    over.setGeometry(10, 20, 200, 100);
    QLabel* const badge = MakeBadgeLabel(&parent, "badge");
    parent.show();
    PlaceBadge(*badge, over, "notice");
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->geometry().topRight(), QPoint(209 - kBadgeGap, 20 + kBadgeGap));
    PlaceBadge(*badge, over, "notice", Qt::BottomRightCorner);
    EXPECT_EQ(badge->geometry().bottomRight(), QPoint(209 - kBadgeGap, 119 - kBadgeGap));
    PlaceBadge(*badge, over, QString());
    EXPECT_FALSE(badge->isVisible());
}

} // namespace
} // namespace vortelle
