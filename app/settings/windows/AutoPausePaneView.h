#pragma once

#include "RateRow.h"

#include <QWidget>

class GeneralPaneState;

// Auto-pause, whose slider follows the General pane's throttle while it is off. It shows the
// GeneralPaneState the General pane shares.
class AutoPausePaneView : public QWidget {
    Q_OBJECT
public:
    explicit AutoPausePaneView(GeneralPaneState& state, QWidget* parent = nullptr);

    void render();

private:
    GeneralPaneState& mState;
    RateRow mAutoPause;
};
