#pragma once

#include "PathLabel.h"
#include "RoundedBox.h"

class QLabel;
class QProgressBar;
class QStackedWidget;
struct ProgressWindowState;

// The box both programs' progress windows show a backup run in, under the process-wide box
// title: the enumeration page while the run counts its files, then the progress page with the
// current file of each engine row, engine one's retry text, the level indicator and percentage,
// the status line and the elapsed and remaining times. It renders a ProgressWindowState and
// decides nothing.
class RunProgressBox : public RoundedBox {
    Q_OBJECT
public:
    explicit RunProgressBox(QWidget* parent = nullptr);

    void render(const ProgressWindowState& state);
    bool isEnumerationAnimating() const;

    PathLabel* const mEngineOneFileNameText;
    QLabel* const mEngineOneFileSizeText;
    QLabel* const mTransferModeTextForEngine1;
    QLabel* const mEngineOneRetryTextField;
    QLabel* const mEngineTwoFileIconView;
    PathLabel* const mEngineTwoFileNameText;
    QLabel* const mEngineTwoFileSizeText;
    QLabel* const mTransferModeTextForEngine2;
    QLabel* const mTransferStatusField;
    QLabel* const mEstimatedTimeText;
    QLabel* const mElapsedTimeText;
    QLabel* const mProgressField;
    QProgressBar* const backupRestoreLevelIndicator;
    QStackedWidget* const backupRestoreTabView;
    QProgressBar* const backupRestoreEnumeratorProgressIndicator;

private:
    QWidget* buildEnumerationPage();
    QWidget* buildProgressPage();
    QWidget* buildEngineRows();
};
