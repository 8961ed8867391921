#pragma once

#include "MainWindowState.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

// The main window's bandwidth controls: the slow-down while the machine is in use, the share of
// the line, and the pause of a running backup. It shows what the state says and reports the
// user's choices; the throttle files are the controller's.
class ThrottleView : public QWidget {
    Q_OBJECT
public:
    explicit ThrottleView(QWidget* parent = nullptr);

    void render(const MainWindowState& state);

signals:
    void throttleToggled(bool on);
    void throttleValueChosen(int value);
    void pauseClicked();

private:
    QCheckBox* mEnable;
    QSlider* mSlider;
    QSpinBox* mValue;
    QLabel* mAutopause;
    QPushButton* mPause;
    QLabel* mPaused;
};
