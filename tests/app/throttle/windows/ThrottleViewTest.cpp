/*
 * Renders one MainWindowState into the throttle view and checks both directions: the state's
 * values appear in the controls, and clicks on the controls come back as signals. A second render
 * on the same view shows that a label made visible earlier is hidden again when its flag is
 * cleared.
 */
#include "ThrottleView.h"
#include "AppTestApp.h"
#include "Shots.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

TEST(ThrottleView, ShowsTheStateAndReportsTheUsersChoices) {
    appTestApp();
    ThrottleView view;
    MainWindowState state;
    state.throttleChecked = true;
    state.throttleValue = 25;
    state.autopauseShown = true;
    state.pauseTitle = "Resume";
    state.pausedShown = true;
    view.render(state);
    // A child widget counts as visible only while its parent is shown, so the label checks below
    // need this call.
    view.show();
    EXPECT_TRUE(view.findChild<QCheckBox*>("enableBandwidthThrottingButton")->isChecked());
    EXPECT_EQ(view.findChild<QSlider*>("bandwidthThrottingSlider")->value(), 25);
    EXPECT_TRUE(view.findChild<QLabel*>("mAutopauseInfoLabel")->isVisible());
    EXPECT_TRUE(view.findChild<QLabel*>("PausedLabel")->isVisible());
    QPushButton* pause = view.findChild<QPushButton*>("PauseButton");
    EXPECT_EQ(pause->text(), "Resume");
    Shots::grab(view, "app-throttle-paused");

    // The spies start after the first render, so they count only what the two clicks send.
    QSignalSpy pauses(&view, &ThrottleView::pauseClicked);
    QSignalSpy toggles(&view, &ThrottleView::throttleToggled);
    pause->click();
    // The box was rendered checked, so a single click turns it off and the signal carries false.
    view.findChild<QCheckBox*>("enableBandwidthThrottingButton")->click();
    EXPECT_EQ(pauses.count(), 1);
    ASSERT_EQ(toggles.count(), 1);
    EXPECT_FALSE(toggles.at(0).at(0).toBool());

    // A classic account's transfer reads no throttle file: no pause is claimed.
    state.pausedShown = false;
    view.render(state);
    EXPECT_FALSE(view.findChild<QLabel*>("PausedLabel")->isVisible());
}
