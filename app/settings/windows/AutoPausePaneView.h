#pragma once

#include <QWidget>

class GeneralPaneState;
class QCheckBox;
class QLabel;
class QSlider;

// The bandwidth controls: the throttle with its box, and auto-pause, whose slider follows the
// throttle while it is off. It shows the GeneralPaneState the General pane shares.
class AutoPausePaneView : public QWidget {
    Q_OBJECT
public:
    explicit AutoPausePaneView(GeneralPaneState& state, QWidget* parent = nullptr);

    void render();

private:
    QSlider* addRateRow(QCheckBox* box, QLabel* value);

    GeneralPaneState& mState;
    QCheckBox* mThrottle;
    QSlider* mThrottleSlider;
    QLabel* mThrottleValue;
    QCheckBox* mAutoPause;
    QSlider* mAutoPauseSlider;
    QLabel* mAutoPauseValue;
};
