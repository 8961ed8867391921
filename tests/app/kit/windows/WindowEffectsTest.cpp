/*
 * Checks window fades and zooms that go on while the event loop turns: a test starts one, waits in
 * qWaitFor() until the window or isFading() tells that it is over, and then looks at visibility
 * and opacity. The waits end as soon as their condition holds, so the long limits cost time only
 * when something fails. The last two tests reach the same effects through AppWindows, with the
 * account list and the login window.
 */
#include "AccountListWindow.h"
#include "AppTestApp.h"
#include "AppWindows.h"
#include "LoginWindow.h"
#include "TestTime.h"
#include "WindowFade.h"
#include "ZoomWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, TestTime::scaled(10000)));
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
    // The fade-out has only just begun here. Left running beside the new fade, it would hide the
    // window at its end.
    WindowFade::fadeIn(&window, 0.3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !WindowFade::isFading(&window); }, TestTime::scaled(10000)));
    EXPECT_TRUE(window.isVisible()) << "the replaced fade-out never hid the window";
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
}

TEST(WindowFade, AFadeToALevelStepsByAFifthAndChangesTheLevel) {
    appTestApp();
    QWidget window;
    window.show();
    WindowFade::fadeToLevel(&window, true, 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowOpacity() < 0.95; }, TestTime::scaled(10000)));
    // From 1.0 the first step goes down by a fifth to 0.8. The wait has to catch that very step,
    // as a later one would fall outside the tolerance.
    EXPECT_NEAR(window.windowOpacity(), 0.8, 0.01);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !WindowFade::isFading(&window); }, TestTime::scaled(10000)));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    // In Qt, setting a widget's window flags hides it, so a change of level has to leave the
    // window shown again.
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, TestTime::scaled(10000)));
    ZoomWindow::zoomOnFromRect(&window, QRect(10, 10, 20, 20));
    ZoomWindow::zoomOffToRect(&window, QRect(10, 10, 20, 20));
    // Checked without a wait: the window is hidden by the time the call returns.
    EXPECT_FALSE(window.isVisible());
    // Zooming off a window that is already hidden must not bring it back.
    ZoomWindow::zoomOffToRect(&window, QRect(10, 10, 20, 20));
    EXPECT_FALSE(window.isVisible());
}

// The accounts of an address zoom open from the login button and shut toward it once one is chosen.
TEST(ZoomWindow, TheAccountListZoomsFromTheLoginButtonAndBack) {
    appTestApp();
    AppWindows windows("Norvane for Linux");
    windows.showLoginWindow();
    // The spy has to be in place before the click, since it records only what is emitted after its
    // creation.
    QSignalSpy chosen(&windows, &AppWindows::accountChosen);
    windows.showAccountList({"alice", "alice_work"});
    AccountListWindow* list = windows.accountListWindow();
    EXPECT_FALSE(list->isVisible()) << "its picture grows first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, TestTime::scaled(10000)));
    list->findChild<QPushButton*>()->click();
    EXPECT_FALSE(list->isVisible());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), "alice");
    // The picture that shrinks toward the button is a top-level ZoomWindow of its own, so it is
    // looked for among the application's windows. The account list is hidden at once, while the
    // picture may still be on its way.
    const auto zoomPictures = [] {
        const QWidgetList shown = QApplication::topLevelWidgets();
        return std::count_if(shown.cbegin(), shown.cend(),
                             [](QWidget* w) { return w->isVisible() && qobject_cast<ZoomWindow*>(w); });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return zoomPictures() == 0; }, TestTime::scaled(10000)))
        << "the shrinking picture goes";
}

TEST(WindowFade, TheLoginWindowFadesInToFullOpacity) {
    appTestApp();
    AppWindows windows("Norvane for Linux");
    windows.fadeInLoginWindow(0.5);
    EXPECT_TRUE(windows.loginWindow()->isVisible());
    // The window counts as visible from the start of the fade, so only its opacity tells that the
    // fade is not yet over.
    EXPECT_LT(windows.loginWindow()->windowOpacity(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !WindowFade::isFading(windows.loginWindow()); },
                                TestTime::scaled(10000)));
    EXPECT_DOUBLE_EQ(windows.loginWindow()->windowOpacity(), 1.0);
}

} // namespace
