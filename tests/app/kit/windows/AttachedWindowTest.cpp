/*
 * Checks where a balloon window is placed beside a point, and how it looks and closes.
 * AttachedGeometry does the arithmetic alone: from a view size, a side, a point and a distance it
 * gives the window's frame on the screen and the view's frame inside the window. Its tests need no
 * application object. AttachedWindow puts a real widget into such a frame, and its tests compare
 * the widget's geometry and the pixels of grabbed images with the same numbers.
 */
#include "AttachedWindow.h"
#include "AppTestApp.h"
#include "AttachedGeometry.h"
#include "Shots.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Side = AttachedGeometry::Side;

const QSizeF kView(100, 50);
const QRectF kScreen(0, 0, 1440, 900);

TEST(AttachedGeometry, AViewRightOfAPointIsMiddledOnItWithTheArrowRoomOnTheLeft) {
    const AttachedGeometry geometry(kView);
    // The width is 2 + 16 + 100 + 2 = 120 (margin, arrow, view, margin) and the height 2 + 50 + 2
    // = 54. Half of that height above the point gives y = 200 - 27 = 173.
    const AttachedGeometry::Frames frames = geometry.frames(Side::Right, QPointF(300, 200), 0);
    EXPECT_EQ(frames.window, QRectF(300, 173, 120, 54)) << "left edge at the point, middle at its height";
    EXPECT_EQ(frames.view, QRectF(18, 2, 100, 50));
}

// Each side's frame for a 100 x 50 view (margin 2, arrow 16, inset 10 + 8) at (500, 400), 5 points
// away: a window below the point has the greater y and keeps its arrow room at its top.
TEST(AttachedGeometry, EachSideIsPlacedInScreenCoordinatesWithYGrowingDownwards) {
    const AttachedGeometry geometry(kView);
    struct Case {
        Side side;
        QRectF window;
        QRectF view;
    };
    // The plain sides are middled on the point: Below has x = 500 - 104 / 2 = 448. The extending
    // ones put the point 18 in from one end: x is 500 - 18 = 482 to the right and 500 - 104 + 18 =
    // 414 to the left. Above, the distance and the whole height are taken off: 400 - 5 - 70 = 325.
    const Case cases[] = {
        {Side::Below, {448, 405, 104, 70}, {2, 18, 100, 50}},
        {Side::BelowExtendingRight, {482, 405, 104, 70}, {2, 18, 100, 50}},
        {Side::BelowExtendingLeft, {414, 405, 104, 70}, {2, 18, 100, 50}},
        {Side::AboveExtendingRight, {482, 325, 104, 70}, {2, 2, 100, 50}},
        {Side::Right, {505, 373, 120, 54}, {18, 2, 100, 50}},
        {Side::RightExtendingDown, {505, 382, 120, 54}, {18, 2, 100, 50}},
        {Side::RightExtendingUp, {505, 364, 120, 54}, {18, 2, 100, 50}},
        {Side::LeftExtendingDown, {375, 382, 120, 54}, {2, 2, 100, 50}},
    };
    for (const Case& each : cases) {
        const AttachedGeometry::Frames frames = geometry.frames(each.side, QPointF(500, 400), 5);
        EXPECT_EQ(frames.window, each.window) << "side " << each.side;
        EXPECT_EQ(frames.view, each.view) << "side " << each.side;
    }
}

TEST(AttachedGeometry, TheBestSideIsWhereTheWindowFitsOnTheScreen) {
    const AttachedGeometry geometry(kView);
    // A window middled below x = 10 would start at 10 - 52 = -42, and one below x = 1430 would end
    // at 1482, past 1440. Below y = 890 it would end at 960, past 900, so the last two cases leave
    // the lower sides.
    const struct {
        QPointF point;
        Side side;
    } cases[] = {
        {{700, 100}, Side::Below},
        {{10, 100}, Side::BelowExtendingRight},
        {{1430, 100}, Side::BelowExtendingLeft},
        {{700, 890}, Side::RightExtendingUp},
        {{1430, 890}, Side::LeftExtendingUp},
    };
    for (const auto& each : cases)
        EXPECT_EQ(geometry.bestSide(each.point, 0, kScreen, kScreen), each.side)
            << each.point.x() << ", " << each.point.y();
}

TEST(AttachedGeometry, NearTheBottomRightOfTheScreenTheWindowGoesLeftOrAbove) {
    const AttachedGeometry geometry(kView);
    const Side side = geometry.bestSide(QPointF(1435, 895), 0, kScreen, kScreen);
    // All sides that lead away from the corner pass; the exact choice is left open here.
    const QList<Side> leftOrAbove{Side::Left,  Side::LeftExtendingUp,    Side::LeftExtendingDown,
                                  Side::Above, Side::AboveExtendingLeft, Side::AboveExtendingRight};
    EXPECT_TRUE(leftOrAbove.contains(side)) << side;
}

TEST(AttachedGeometry, TheSettersClampAgainstTheViewAndEachOther) {
    AttachedGeometry geometry(kView);
    // Radius and arrow base share one side of the view and limit each other, so the order of these
    // calls decides the numbers. The arrow base is 20 at this point, and a radius of 17 at both
    // ends leaves it exactly those 20.
    geometry.setCornerRadius(40);
    EXPECT_EQ(geometry.cornerRadius(), 17) << "(50 + 2 x 2 - 20) / 2";
    geometry.setArrowBaseWidth(100);
    EXPECT_EQ(geometry.arrowBaseWidth(), 20) << "50 + 4 - 17 - 17";
    geometry.setViewMargin(-1);
    EXPECT_EQ(geometry.viewMargin(), 0);
    EXPECT_EQ(geometry.cornerRadius(), 15) << "the radius is clamped again: (50 - 20) / 2";
    EXPECT_EQ(geometry.arrowBaseWidth(), 20);
    geometry.setCornerRadius(-3);
    EXPECT_EQ(geometry.cornerRadius(), 0);
    // With radius and margin both 0, the arrow base may take the view's whole shorter side, 50.
    geometry.setDrawsRoundCornerBesideArrow(false);
    geometry.setArrowBaseWidth(100);
    EXPECT_EQ(geometry.arrowBaseWidth(), 50);
    // The margin has to grow before the border is set: it is 0 until here and would hold the
    // border at 0.
    geometry.setViewMargin(3);
    geometry.setBorderWidth(5);
    EXPECT_EQ(geometry.borderWidth(), 3) << "the border stays inside the margin";
}

QWidget* viewOf100By50() {
    auto* view = new QWidget;
    view->resize(100, 50);
    return view;
}

// A 100 x 50 view right of a point of the screen.
struct Balloon {
    // The view is declared before the window because members are initialised in that order and the
    // window's constructor needs the finished view. The null owner makes the balloon stand alone,
    // with its point in screen coordinates.
    Balloon() : view(viewOf100By50()), window(view, QPointF(300, 300), nullptr, Side::Right) {}
    QWidget* view;
    AttachedWindow window;
};

TEST(AttachedWindow, TurningTheArrowOffKeepsTheWindowsSizeAndPlace) {
    appTestApp();
    Balloon balloon;
    const QRect before = balloon.window.geometry();
    EXPECT_EQ(before, QRect(300, 273, 120, 54));
    // The 16 points of arrow room stay on the left, so the view keeps its x of 18 and doesn't jump
    // when the arrow goes.
    balloon.window.setHasArrow(false);
    EXPECT_FALSE(balloon.window.attachedGeometry().hasArrow());
    EXPECT_EQ(balloon.window.geometry(), before);
    EXPECT_EQ(balloon.view->geometry(), QRect(18, 2, 100, 50));
}

TEST(AttachedWindow, TheCloseKeyClosesTheWindowItPointsIntoElseTheBalloonAlone) {
    appTestApp();
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    AttachedWindow attached(viewOf100By50(), QPointF(200, 150), &owner, Side::Right);
    attached.show();
    // The key goes to the balloon, yet the window that closes is the owner. The second half
    // repeats it with no owner, where the balloon itself has to close.
    QTest::keySequence(&attached, QKeySequence::Close);
    EXPECT_FALSE(owner.isVisible());
    EXPECT_TRUE(attached.isVisible()) << "the owner's close decides what happens to its balloon";

    Balloon balloon;
    balloon.window.show();
    QTest::keySequence(&balloon.window, QKeySequence::Close);
    EXPECT_FALSE(balloon.window.isVisible());
}

TEST(AttachedWindow, AnAutomaticSideIsChosenOnThePrimaryScreen) {
    appTestApp();
    // No side is given, so the window picks one. Middled below the point it would start at 20 - 52
    // = -32; extending right it starts at 20 - 18 = 2.
    AttachedWindow window(viewOf100By50(), QPointF(20, 20));
    EXPECT_EQ(window.side(), Side::BelowExtendingRight) << "near the screen's top left corner";
    EXPECT_EQ(window.geometry(), QRect(2, 20, 104, 70)) << "from the point, less the arrow inset";
}

// The background is drawn into a transparent window: its rounded corners stay transparent, and a
// screen shows the translucent dark fill blended with what lies under it.
TEST(AttachedWindow, TheRoundedTranslucentBackgroundShowsOverTheBackdrop) {
    appTestApp();
    Balloon balloon;
    // The box starts at x = 16, right of the arrow room, so pixel (17, 1) lies in its top left
    // corner.
    const QImage alone = Shots::grab(balloon.window, QStringLiteral("attached-window"));
    EXPECT_EQ(qAlpha(alone.pixel(17, 1)), 0) << "outside the corner's arc of radius 15";
    EXPECT_EQ(qAlpha(alone.pixel(5, 27)), 0) << "the arrow room";
    const QImage over =
        Shots::grabOver(balloon.window, Qt::white, QStringLiteral("attached-window-over-white"));
    // The fill is a grey of 0.1 at three quarters opacity; over white that makes 0.075 + 0.25 =
    // 0.325. The view is a plain child widget and paints no background, so the fill shows through
    // it at (70, 27).
    const double blended = 0.75 * 0.1 + 0.25 * 1.0;
    EXPECT_TRUE(Shots::near(over.pixelColor(70, 27), Shots::grey(blended)));
    EXPECT_TRUE(Shots::near(over.pixelColor(17, 1), Qt::white)) << "the backdrop shows at the corner";
    EXPECT_TRUE(Shots::near(over.pixelColor(17, 27), Qt::white)) << "the border's inner half";
}

TEST(AttachedWindow, ABorderOfZeroDrawsNone) {
    appTestApp();
    Balloon balloon;
    // Red differs from both the fill and the backdrop, so a border still drawn would show at the
    // two pixels below, on the box's left and top edges.
    balloon.window.setBorderColor(Qt::red);
    balloon.window.setBorderWidth(0);
    const QImage over =
        Shots::grabOver(balloon.window, Qt::white, QStringLiteral("attached-window-no-border"));
    const QColor fill = Shots::grey(0.75 * 0.1 + 0.25 * 1.0);
    EXPECT_TRUE(Shots::near(over.pixelColor(17, 27), fill));
    EXPECT_TRUE(Shots::near(over.pixelColor(60, 1), fill));
}

} // namespace
