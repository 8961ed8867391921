#pragma once

#include "RunWindowState.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The window of a running interactive backup or restore. The runs fill it; the shell places it
// and titles it.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    void setStatusText(const QString& text);
    // The run's state as the core set it.
    void render(const RunWindowState& state);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* mStatus;
    QProgressBar* mBar;
};
