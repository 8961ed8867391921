#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// With NORVANE_SHOT_FOLDER set, a moment after the progress window is given a new state it is
// saved as "progress-window-latest.png", and the texts it shows as "progress-window-latest.txt"
// (the box's title first, then each visible label's text, one a line), so that a test of the
// whole program can see a run's figures as the user sees them. A run changes its state many times
// a second: a save follows each such moment instead of waiting for a quiet one.
class ProgressWindowShot : public QObject {
    Q_OBJECT
public:
    explicit ProgressWindowShot(QWidget* window);

    void stateChanged();

private:
    void save();

    QWidget* const mWindow;
    const QString mFolder;
    QTimer mDelay;
};
