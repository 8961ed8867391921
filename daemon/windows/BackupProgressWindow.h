#pragma once

#include "ProgressWindowView.h"

#include <QWidget>

class QCheckBox;
class RunProgressBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The progress window of a scheduled backup, one per daemon, shown in the desktop user's
// session. It renders the controller's ProgressWindowState: the current file of each transfer
// engine, the retry text, the status, time and percentage texts, the level indicator, the two
// pages (the enumeration page while the backup set is counted, the progress page once the first
// record arrives) and the bandwidth-throttle controls.
//
// The window decides nothing itself: the Hide and Pause buttons only emit hideShowProgress and
// pauseResume, and the throttle controls what the user set, for the controller. Closing it from
// the window manager counts as Hide, so that the controller does not bring it back at its next
// check. Closing it never ends the program, even when it is the last window.
class BackupProgressWindow : public QWidget, public ProgressWindowView {
    Q_OBJECT
public:
    explicit BackupProgressWindow(QWidget* parent = nullptr);

    void render(const ProgressWindowState& state) override;
    void present() override;
    void dismiss() override;
    bool isShown() const override { return isVisible(); }

    bool isEnumerationAnimating() const;

    // The two pages under the run's title, the boxes' process-wide title, with the run's fields.
    RunProgressBox* const mHeadingBox;
    QCheckBox* const enableBandwidthThrottingButton;
    QSlider* const bandwidthThrottingSlider;
    QLineEdit* const bandwidthThrottingValue;
    QLabel* const mAutopauseInfoLabel;
    QPushButton* const mHideButton;
    QPushButton* const mPauseButton;

signals:
    void hideShowProgress();
    void pauseResume();
    // The user let go of the slider at this rate, or turned throttling on or off.
    void throttleRateChosen(int rate);
    void throttleEnabledChosen(bool enabled);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildThrottleBox();
    QWidget* buildButtons();
    void setUpTexts();
    void renderThrottle(const ProgressWindowState& state);

    bool mClosingForController = false;
};
