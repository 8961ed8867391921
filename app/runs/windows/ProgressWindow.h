#pragma once

#include <QRect>
#include <QWidget>

class ProgressWindowShot;
class QPushButton;
class RunProgressBox;
struct ProgressWindowState;

// The window of a running interactive backup or restore. It renders the run's
// ProgressWindowState in the box both programs share, under the process-wide box title; the
// shell places it and titles it. Its Cancel button only asks the shell to cancel the run. Closed
// by the user, it says where it was, so that the next one opens there.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    // The run's state as the core set it.
    void render(const ProgressWindowState& state);
    RunProgressBox* box() const { return mBox; }

signals:
    void closedAt(const QRect& frame);
    void cancelRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    RunProgressBox* const mBox;
    QPushButton* const mCancelButton;
    ProgressWindowShot* const mShot;
};
