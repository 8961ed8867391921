#pragma once

#include "MainWindowState.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The quota of the main window: the level of the share used with its label on it (white once
// the level is critical, dark grey below), the allocated total and the used space, and a spinner
// while the service is asked for the figures; beside it the recalculate button, off with its own
// spinner turning while the storage platform recalculates.
class QuotaView : public QWidget {
    Q_OBJECT
public:
    explicit QuotaView(QWidget* parent = nullptr);

    void render(const MainWindowState& state);
    QPushButton* recalculateButton() const { return mRecalculate; }

signals:
    void recalculateRequested();

private:
    QProgressBar* mLevel;
    QLabel* mLabel;
    QLabel* mTotal;
    QLabel* mUsed;
    QProgressBar* mSpinner;
    QPushButton* mRecalculate;
    QProgressBar* mRecalculateSpinner;
};
