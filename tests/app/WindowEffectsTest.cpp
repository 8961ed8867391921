/*
 * Checks the window effects on plain widgets, waiting on visibility, opacity and isFading()
 * because the fades run on after the call returns. The fade tests cover how a fade ends, what
 * happens when a second one starts during the first, and a fade that changes the window's level.
 * The zoom tests cover the Shift factor and showing and hiding, including calls that find the
 * window already in the state they lead to.
 */
#include "AppTestApp.h"
#include "WindowFade.h"
#include "ZoomWindow.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(WindowFade, AFadeOutEndsHiddenAtFullOpacity) {
    appTestApp();
    QWidget window;
    window.show();
    WindowFade::fadeOut(&window, 0.5);
    EXPECT_TRUE(WindowFade::isFading(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    EXPECT_FALSE(WindowFade::isFading(&window));
    window.show();
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0) << "a later show is opaque";
}

TEST(WindowFade, ANewFadeReplacesTheRunningOne) {
    appTestApp();
    QWidget window;
    window.show();
    WindowFade::fadeOut(&window, 0.3);
    WindowFade::fadeIn(&window, 0.3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !WindowFade::isFading(&window); }, 10000));
    EXPECT_TRUE(window.isVisible()) << "the replaced fade-out never hid the window";
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
}

TEST(WindowFade, AFadeToALevelStepsByAFifthAndChangesTheLevel) {
    appTestApp();
    QWidget window;
    window.show();
    WindowFade::fadeToLevel(&window, true, 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowOpacity() < 0.95; }, 10000));
    // One step down from full opacity is 1.0 - 0.2 = 0.8; the wait above ends at the first value
    // below 0.95.
    EXPECT_NEAR(window.windowOpacity(), 0.8, 0.01);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !WindowFade::isFading(&window); }, 10000));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    EXPECT_TRUE(window.isVisible());
}

TEST(ZoomWindow, ShiftMakesTheZoomTwelveAndAHalfTimesSlower) {
    EXPECT_EQ(ZoomWindow::animationResizeTime(200, Qt::ShiftModifier),
              ZoomWindow::animationResizeTime(200, Qt::NoModifier) * 12.5);
}

TEST(ZoomWindow, ZoomingOnShowsTheWindowAndOffHidesIt) {
    appTestApp();
    QWidget window;
    window.resize(200, 120);
    ZoomWindow::zoomOnFromRect(&window, QRect(10, 10, 20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 10000));
    ZoomWindow::zoomOnFromRect(&window, QRect(10, 10, 20, 20));
    ZoomWindow::zoomOffToRect(&window, QRect(10, 10, 20, 20));
    // Checked without a wait: the window must be hidden by the time zoomOffToRect() returns.
    EXPECT_FALSE(window.isVisible());
    ZoomWindow::zoomOffToRect(&window, QRect(10, 10, 20, 20));
    EXPECT_FALSE(window.isVisible());
}

} // namespace
