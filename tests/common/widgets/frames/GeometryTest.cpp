#include "FrameGeometry.h"
#include "GradientFill.h"
#include "RoundedBoxGeometry.h"
#include "iTunesScroller.h"

#include <gtest/gtest.h>

namespace {

// The design's numbers hold with y counted from the bottom; these are the same places counted
// from the top.

TEST(RoundedBoxGeometryTest, ATitleThatLeavesNoRoomBesideItGetsAFullBar) {
    const RoundedBoxGeometry full(QRectF(0, 0, 100, 60), 2, QSizeF(90, 14), false);
    EXPECT_EQ(full.boxRect(), QRectF(1.5, 0.5, 98, 58));
    // The title is as wide as it measures plus the border, but stays inside the box.
    EXPECT_EQ(full.titleRect(), QRectF(6, 4, 88, 14));
    EXPECT_FALSE(full.isTab());
    EXPECT_EQ(full.titlePath().boundingRect(), QRectF(1, 1, 98, 21));

    const RoundedBoxGeometry tab(QRectF(0, 0, 100, 60), 2, QSizeF(40, 14), false);
    EXPECT_EQ(tab.titleRect(), QRectF(6, 4, 42, 14));
    EXPECT_TRUE(tab.isTab());
    // As wide as the title plus twice its inset from the box's edge.
    EXPECT_EQ(tab.titlePath().boundingRect(), QRectF(1, 1, 51, 21));

    const RoundedBoxGeometry asked(QRectF(0, 0, 100, 60), 2, QSizeF(40, 14), true);
    EXPECT_FALSE(asked.isTab());
}

TEST(RoundedBoxGeometryTest, TheOutlineLiesOnWholePointsInsideTheBorder) {
    const RoundedBoxGeometry box(QRectF(0, 0, 100, 60), 2, QSizeF(40, 14), false);
    const QPainterPath outline = box.boxPath();
    EXPECT_EQ(outline.boundingRect(), QRectF(1, 1, 98, 58));
    // It starts in the middle of the box rectangle's bottom edge; only the corners are cut.
    EXPECT_EQ(QPointF(outline.elementAt(0)), QPointF(50.5, 58.5));
    // The first arc meets the bottom edge 4 points before the cut corner.
    EXPECT_NEAR(outline.elementAt(1).x, 95, 0.1);
    EXPECT_NEAR(outline.elementAt(1).y, 59, 0.1);
    EXPECT_TRUE(outline.contains(QPointF(3, 3)));
    EXPECT_FALSE(outline.contains(QPointF(1.5, 1.5)));
}

TEST(GradientFillTest, ARoundedRectangleHoldsItsRadiusToHalfTheShorterSide) {
    const QPainterPath path = GradientFill::bezierPathWithRoundedRect(QRectF(0, 0, 20, 10), 50);
    ASSERT_GT(path.elementCount(), 2);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(10, 0));
    // The arc through the top-left corner meets the top edge 5 points from it.
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(5, 0));
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 20, 10));

    QPainterPath plain;
    plain.addRect(QRectF(0, 0, 20, 10));
    EXPECT_EQ(GradientFill::bezierPathWithRoundedRect(QRectF(0, 0, 20, 10), 0), plain);
    EXPECT_TRUE(GradientFill::bezierPathWithRoundedRect(QRectF(0, 0, 0, 10), 4).isEmpty());
}

TEST(FrameGeometryTest, AHeadsUpFrameIsTheContentPlusTwoAndNineteen) {
    const QRectF content(100, 200, 200, 100);
    const QRectF frame = FrameGeometry::hudFrameRectForContentRect(content);
    EXPECT_EQ(frame, QRectF(99, 181, 202, 119));
    EXPECT_EQ(FrameGeometry::hudContentRectForFrameRect(frame), content);
    EXPECT_EQ(FrameGeometry::hudContentRectInFrame(frame.size()), QRectF(1, 19, 200, 100));
    EXPECT_EQ(FrameGeometry::hudTitleBarRect(frame.size()), QRectF(0, 0, 202, 19));
    EXPECT_EQ(FrameGeometry::hudCloseButtonRect(frame.size()), QRectF(3, 3, 13, 13));
    EXPECT_EQ(
        FrameGeometry::hudResizeIndicatorLines(frame.size()),
        QList<QLineF>({QLineF(199, 114, 196, 116), QLineF(199, 110, 192, 116), QLineF(199, 106, 188, 116)}));
}

TEST(FrameGeometryTest, AFlatFrameIsTheContentPlusTwentyFiveWhateverItsBars) {
    const QRectF content(0, 50, 300, 175);
    const QRectF frame = FrameGeometry::barFrameRectForContentRect(content);
    EXPECT_EQ(frame, QRectF(0, 25, 300, 200));
    EXPECT_EQ(FrameGeometry::barContentRectForFrameRect(frame), content);
    EXPECT_EQ(FrameGeometry::barTitleBarRect(frame.size(), 40), QRectF(0, 0, 300, 40));
    EXPECT_EQ(FrameGeometry::barBottomBarRect(frame.size(), 10), QRectF(0, 190, 300, 10));
    EXPECT_EQ(FrameGeometry::barMidBarRect(frame.size(), 10, 30, 40), QRectF(0, 120, 300, 30));
}

TEST(ScrollerGeometryTest, TheArrowsPointAwayFromEachOther) {
    const QRectF bottom(0, 185, 15, 15);
    EXPECT_EQ(iTunesScroller::incrementTriangle(bottom, Qt::Vertical),
              QPolygonF({QPointF(7, 195), QPointF(11, 189.5), QPointF(4, 189.5)}));
    EXPECT_EQ(iTunesScroller::decrementTriangle(bottom, Qt::Vertical),
              QPolygonF({QPointF(7, 190), QPointF(11, 195.5), QPointF(4, 195.5)}));
    const QRectF right(185, 0, 15, 15);
    EXPECT_EQ(iTunesScroller::incrementTriangle(right, Qt::Horizontal),
              QPolygonF({QPointF(195, 7.5), QPointF(189.5, 11), QPointF(189.5, 4)}));
    EXPECT_EQ(iTunesScroller::decrementTriangle(right, Qt::Horizontal),
              QPolygonF({QPointF(190, 7.5), QPointF(195.5, 11), QPointF(195.5, 4)}));
}

TEST(ScrollerGeometryTest, TheButtonNextToTheSlotIsCutRoundIntoIt) {
    const QRectF top(0, 0, 15, 15);
    const QPainterPath body = iTunesScroller::decrementBody(top, Qt::Vertical, true);
    // It reaches half a button into the slot at its sides, and the cut keeps its middle clear.
    EXPECT_TRUE(body.contains(QPointF(1, 17)));
    EXPECT_FALSE(body.contains(QPointF(7.5, 17)));
    EXPECT_TRUE(body.contains(QPointF(7.5, 8)));
    const QPainterPath before = iTunesScroller::decrementBody(QRectF(0, 170, 15, 15), Qt::Vertical, false);
    EXPECT_TRUE(before.contains(QPointF(1, 168)));
    EXPECT_FALSE(before.contains(QPointF(7.5, 168)));
}

} // namespace
