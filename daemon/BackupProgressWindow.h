#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;

// The progress window of a scheduled backup, one per daemon, shown in the desktop user's
// session. Its controls are public outlets that the daemon's controller fills: the current file
// of each transfer engine, the retry text, the status, time and percentage texts, the level
// indicator, the two pages (the enumeration page while the backup set is counted, the progress
// page once the first record arrives) and the bandwidth-throttle controls.
//
// The window decides nothing itself: the Hide and Pause buttons only emit hideShowProgress and
// pauseResume for the controller. Closing it from the window manager counts as Hide, so that the
// controller does not bring it back at its next check. Closing it never ends the program, even
// when it is the last window.
class BackupProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit BackupProgressWindow(QWidget* parent = nullptr);

    // The heading shown above the progress boxes ("Scheduled backup is in progress...").
    void setGlobalTitle(const QString& title);

    void startEnumerationAnimation();
    void stopEnumerationAnimation();
    bool isEnumerationAnimating() const;

    // The fields of a run about to start: blank names and modes, " Calculating ...", level 0,
    // engine two's icon cleared, throttle controls enabled.
    void resetForRun();
    // The state after a run: the enumeration page, its indicator stopped, level 0, no percentage.
    void resetAfterClose();
    // The throttle setting in force: the check box, the rate (0-100) in the slider and the value
    // field, and the auto-pause note only while throttling is on.
    void showThrottle(bool enabled, int rate);

    // Closes the window on the controller's behalf (not a Hide by the user).
    void closeWindow();

    QLabel* const mEngineOneFileNameText;
    QLabel* const mEngineOneFileSizeText;
    QLabel* const mTransferModeTextForEngine1;
    QLabel* const mEngineOneRetryTextField;
    QLabel* const mEngineTwoFileIconView;
    QLabel* const mEngineTwoFileNameText;
    QLabel* const mEngineTwoFileSizeText;
    QLabel* const mTransferModeTextForEngine2;
    QLabel* const mTransferStatusField;
    QLabel* const mEstimatedTimeText;
    QLabel* const mElapsedTimeText;
    QLabel* const mProgressField;
    QProgressBar* const backupRestoreLevelIndicator;
    QStackedWidget* const backupRestoreTabView;
    QProgressBar* const backupRestoreEnumeratorProgressIndicator;
    QCheckBox* const enableBandwidthThrottingButton;
    QSlider* const bandwidthThrottingSlider;
    QLineEdit* const bandwidthThrottingValue;
    QLabel* const mAutopauseInfoLabel;
    QPushButton* const mHideButton;
    QPushButton* const mPauseButton;

signals:
    void hideShowProgress();
    void pauseResume();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildEnumerationPage();
    QWidget* buildProgressPage();
    QWidget* buildEngineRows();
    QWidget* buildThrottleBox();
    QWidget* buildButtons();
    void setUpTexts();

    QLabel* const mGlobalTitle;
    bool mClosingForController = false;
};
