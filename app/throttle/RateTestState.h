#pragma once

#include <QString>

// What the bandwidth-test window shows: the processing view while the tool measures, then the
// result view with the speed, the time per gigabyte and the result message.
struct RateTestState {
    bool visible = false;
    QString title;
    bool processing = false;
    QString processingMessage;
    QString speed;
    QString timeText;
    QString resultMessage;
    bool downloadSelected = false;
    bool uploadSelected = false;
    bool radiosEnabled = true;
};
