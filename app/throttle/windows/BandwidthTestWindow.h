#pragma once

#include "RateTestState.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QRadioButton;
class QStackedLayout;

// The bandwidth-test window: a processing view with its message and a busy indicator while the
// tool measures, then the result view with the speed in large white figures on a dark band and
// the time one gigabyte takes; its help button asks for the test's help page. It renders
// RateTestState and decides nothing.
class BandwidthTestWindow : public QWidget {
    Q_OBJECT
public:
    explicit BandwidthTestWindow(QWidget* parent = nullptr);

    void render(const RateTestState& state);

signals:
    void closeRequested();
    void helpRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QStackedLayout* mViews = nullptr;
    QLabel* mProcessingMessage = nullptr;
    QProgressBar* mIndicator = nullptr;
    QLabel* mResultMessage = nullptr;
    QLabel* mSpeed = nullptr;
    QLabel* mTime = nullptr;
    QRadioButton* mDownload = nullptr;
    QRadioButton* mUpload = nullptr;
};
