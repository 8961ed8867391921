/*
 * Checks the painter paths for rounded, plate and triangle shapes, then the link button that shows
 * a frame under the mouse. The shapes are probed with points close to their edges and corners,
 * plus the bounding rectangle, in coordinates where y grows downwards. The button is driven by
 * enter and leave events sent by hand, and its state is read from isMouseInside and from a pixel
 * on its left edge. It reacts while it tracks the mouse, which depends on its having a window and
 * on a switch.
 */
#include "Additons.h"
#include "AppTestApp.h"
#include "LoginWindow.h"
#include "Shots.h"
#include "TSHyperLinkButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(Additons, ARoundedRectangleRoundsEveryCornerAndStartsAboveTheBottomLeftOne) {
    const QPainterPath path = Additons::bezierPathWithRoundedRect(QRectF(0, 0, 100, 40), 10);
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 40));
    // The first element is where the path begins, at y = 40 - 10 = 30.
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 30)) << "on the left edge, a radius above the bottom";
    // Each point is 1 from two edges, so it is 9 across and 9 down from the centre of its arc:
    // about 12.7 away, beyond the radius of 10.
    for (const QPointF corner : {QPointF(1, 1), QPointF(99, 1), QPointF(1, 39), QPointF(99, 39)})
        EXPECT_FALSE(path.contains(corner)) << corner.x() << ", " << corner.y();
    EXPECT_TRUE(path.contains(QPointF(50, 1)));
    EXPECT_TRUE(path.contains(QPointF(1, 20)));
}

TEST(Additons, APlateIsRoundedByHalfItsHeightAtBothEnds) {
    // The radius is 40 / 2 = 20, so the straight top edge begins at x = 20. The point (3, 3) is
    // about 24 from the arc's centre (20, 20) and outside; (1, 20) is 19 from it and inside.
    const QPainterPath path = Additons::bezierPathWithPlateInRect(QRectF(0, 0, 100, 40));
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 40));
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(20, 0)) << "the top edge's left end";
    EXPECT_FALSE(path.contains(QPointF(3, 3)));
    EXPECT_FALSE(path.contains(QPointF(97, 37)));
    EXPECT_TRUE(path.contains(QPointF(1, 20)));
    EXPECT_TRUE(path.contains(QPointF(99, 20)));
}

// In a 20 x 10 rectangle: a point just inside the tip is in the triangle; one in a corner the tip
// points away from is not.
TEST(Additons, TrianglesPointOnTheScreenWhereTheirOrientationSays) {
    // Upwards, the tip is at (10, 0) and the triangle is 2 wide at y = 1, from x = 9 to 11: it
    // holds (10, 1) but not (1, 1). The last case has a bare 7 as its orientation and expects the
    // triangle that points right.
    const struct {
        int orientation;
        QPointF nearTip;
        QPointF awayCorner;
    } cases[] = {
        {Additons::PointsUp, {10, 1}, {1, 1}},
        {Additons::PointsDown, {10, 9}, {1, 9}},
        {Additons::PointsLeft, {1, 5}, {1, 1}},
        {Additons::PointsRight, {19, 5}, {19, 1}},
        {7, {19, 5}, {19, 9}},
    };
    for (const auto& each : cases) {
        const QPainterPath path =
            Additons::bezierPathWithTriangleInRect(QRectF(0, 0, 20, 10), each.orientation);
        EXPECT_TRUE(path.contains(each.nearTip)) << "orientation " << each.orientation;
        EXPECT_FALSE(path.contains(each.awayCorner)) << "orientation " << each.orientation;
        EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 20, 10));
    }
}

TEST(Additons, ShapesOfNoHeightAppendNothing) {
    QPainterPath path;
    // The path starts with a rectangle in it, so the count also shows that what was there before
    // is kept.
    path.addRect(0, 0, 5, 5);
    const int before = path.elementCount();
    Additons::appendBezierPathWithRoundedRect(path, QRectF(0, 0, 100, 0), 10);
    Additons::appendBezierPathWithPlateInRect(path, QRectF(0, 0, 100, 0));
    // A negative height counts as no height; it is not turned into a positive one.
    Additons::appendBezierPathWithRoundedRect(path, QRectF(0, 0, 100, -3), 10);
    EXPECT_EQ(path.elementCount(), before);
    EXPECT_TRUE(Additons::bezierPathWithPlateInRect(QRectF(0, 0, 50, 0)).isEmpty());
}

// A link button in a small window, drawn on white.
struct LinkWindow {
    LinkWindow() {
        window.setStyleSheet(QStringLiteral("background: white"));
        auto* layout = new QVBoxLayout(&window);
        button = new TSHyperLinkButton(QStringLiteral("Forgot password?"), &window);
        layout->addWidget(button);
        window.resize(220, 60);
        window.show();
        // Set after the window is shown, since the layout gives the button its own size then and
        // would undo an earlier resize.
        button->resize(200, 40);
    }
    // The event is made by hand, so the result doesn't depend on where the real cursor is.
    void enter() {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(button, &event);
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(button, &event);
    }
    // Column 1 at half height, where the frame's left side passes and the centred text doesn't
    // reach.
    QRgb edge(const QString& shot) { return Shots::grab(*button, shot).pixel(1, button->height() / 2); }
    QWidget window;
    TSHyperLinkButton* button;
};

TEST(TSHyperLinkButton, TheFrameShowsOnlyWhileTheMouseIsInside) {
    appTestApp();
    LinkWindow link;
    EXPECT_EQ(link.button->cursor().shape(), Qt::PointingHandCursor);
    // The look without a frame is taken first and serves as the measure for both later shots.
    const QRgb plain = link.edge(QStringLiteral("link-button"));
    link.enter();
    EXPECT_TRUE(link.button->isMouseInside());
    EXPECT_NE(link.edge(QStringLiteral("link-button-hovered")), plain) << "the frame's left edge";
    link.leave();
    EXPECT_FALSE(link.button->isMouseInside());
    EXPECT_EQ(link.edge(QStringLiteral("link-button-left")), plain);
}

TEST(TSHyperLinkButton, AButtonTakenOutOfItsWindowStopsTracking) {
    appTestApp();
    LinkWindow link;
    EXPECT_TRUE(link.button->isTrackingMouse());
    link.enter();
    // Out of the window the button has no parent to delete it, so the test owns it from here and
    // deletes it at the end.
    link.button->setParent(nullptr);
    EXPECT_FALSE(link.button->isTrackingMouse());
    EXPECT_FALSE(link.button->isMouseInside()) << "its frame went with the window";
    // An enter event that still arrives must not bring the hovered state back.
    link.enter();
    EXPECT_FALSE(link.button->isMouseInside());
    delete link.button;
}

TEST(TSHyperLinkButton, SwitchedOffTrackingIgnoresTheMouse) {
    appTestApp();
    LinkWindow link;
    link.button->setDoesNotTrackMouseInside(true);
    link.enter();
    EXPECT_FALSE(link.button->isMouseInside());
    // Switching tracking on again is enough for the next enter to count; the button needn't be
    // rebuilt.
    link.button->setDoesNotTrackMouseInside(false);
    link.enter();
    EXPECT_TRUE(link.button->isMouseInside());
}

TEST(TSHyperLinkButton, TheLoginWindowsLinksFollowTheMouse) {
    appTestApp();
    LoginWindow window(QStringLiteral("Norvane"));
    // The links are looked up by object name and type, so renaming either in the login window
    // makes the assertion fail.
    for (const char* name : {"mForgotPasswordButton", "mNewUserSignupButtonForTessary"}) {
        auto* link = window.findChild<TSHyperLinkButton*>(name);
        ASSERT_TRUE(link) << name;
        EXPECT_TRUE(link->isTrackingMouse()) << name;
    }
}

} // namespace
