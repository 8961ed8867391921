#pragma once

#include "MainWindowState.h"

#include <QWidget>

class LabelledLevel;
class QLabel;
class QProgressBar;
class QPushButton;

// The quota of the main window: the level of the share used with its label on it (white once
// the level is critical, dark grey below), the allocated total and the used space, a spinner
// while the service is asked for the figures, and the button that asks for them again with its
// own spinner, off and turning while that recalculation runs.
class QuotaView : public QWidget {
    Q_OBJECT
public:
    explicit QuotaView(QWidget* parent = nullptr);

    void render(const MainWindowState& state);

signals:
    void recalculateRequested();

private:
    LabelledLevel* mLevel;
    QLabel* mTotal;
    QLabel* mUsed;
    QProgressBar* mSpinner;
    QPushButton* mRecalculate;
    QProgressBar* mRecalculateSpinner;
};
