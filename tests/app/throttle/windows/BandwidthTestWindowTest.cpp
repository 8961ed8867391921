/*
 * Feeds a RateTestState to the bandwidth test window through render() and checks what the user
 * gets: the figures and their colours, read from the widgets as well as from the pixels of a
 * grabbed picture, and the window's place on screen. The state's visible flag shows and hides the
 * window, while a close by the user is merely reported as a signal. The frame has to reach the
 * user defaults by the time the window has been hidden and destroyed, and a new window takes it
 * from there.
 */
#include "BandwidthTestWindow.h"
#include "AppTestApp.h"
#include "Shots.h"
#include "TempRoot.h"
#include "UserDefaults.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(BandwidthTestWindow, TheResultShowsTheSpeedInLargeWhiteFigures) {
    appTestApp();
    BandwidthTestWindow window;
    RateTestState state;
    state.visible = true;
    state.title = "Download Speed";
    state.speed = "8192.00 Kb/sec";
    state.timeText = "It will take 17 mins 4 sec to download 1GB of data";
    state.resultMessage = "Your current download speed is:";
    state.uploadSelected = true;
    window.render(state);
    const QImage shot = Shots::grab(window, "bandwidth-test-result");
    const auto* speed = window.findChild<QLabel*>("resultText");
    EXPECT_EQ(speed->text(), "8192.00 Kb/sec");
    EXPECT_EQ(speed->font().pointSize(), 24);
    EXPECT_EQ(speed->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(window.windowTitle(), "Download Speed");
    const QWidget* band = window.findChild<QWidget*>("resultView");
    // The shot covers the whole window, so a point inside a child widget is mapped to window
    // coordinates before its pixel is read.
    const QPoint corner = band->mapTo(&window, QPoint(2, 2));
    EXPECT_TRUE(Shots::near(shot.pixelColor(corner), QColor(40, 60, 90)));
    bool white = false;
    const QRect figures(speed->mapTo(&window, QPoint(0, 0)), speed->size());
    // The palette tells only which colour is set, so the picture is searched too; the first pixel
    // close enough to white ends both loops.
    for (int x = figures.left(); x < figures.right() && !white; ++x)
        for (int y = figures.top(); y < figures.bottom() && !white; ++y)
            white = Shots::near(shot.pixelColor(x, y), Qt::white, 30);
    EXPECT_TRUE(white) << "the figures are drawn in white";

    QSignalSpy closing(&window, &BandwidthTestWindow::closeRequested);
    window.close();
    EXPECT_EQ(closing.size(), 1);
    EXPECT_TRUE(window.isVisible()) << "the controller closes it";
}

// The window opens where the last test left it, also in a new session.
TEST(BandwidthTestWindow, TheFrameIsKeptInTheUserDefaults) {
    appTestApp();
    const TempRoot root;
    RateTestState state;
    state.visible = true;
    const QRect frame(120, 140, 420, 260);
    {
        BandwidthTestWindow window;
        window.render(state);
        window.setGeometry(frame);
        // Hiding goes through the state, and the block then destroys this window, so the next one
        // cannot simply inherit a live frame.
        state.visible = false;
        window.render(state);
    }
    EXPECT_EQ(UserDefaults(UserDefaults::path()).frameForKey(UserDefaults::kBandwidthTestWindowPosition),
              frame);
    BandwidthTestWindow window;
    state.visible = true;
    window.render(state);
    EXPECT_EQ(window.geometry(), frame);
}

} // namespace
