#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QSlider;
class QVBoxLayout;
class QWidget;

// A transfer-rate control of the preferences: its switch over a slider of 1 to 100 per cent and
// the figure the slider shows. The throttle sits on the General pane, auto-pause on its own.
struct RateRow {
    QCheckBox* box = nullptr;
    QSlider* slider = nullptr;
    QLabel* value = nullptr;

    // The controls are named after the switch: "<name>", "<name>Slider", "<name>Value".
    static RateRow add(QWidget* pane, QVBoxLayout* layout, const QString& title, const QString& name);
    // Sets the controls without their signals, so that showing a state changes nothing.
    void show(bool on, bool sliderEnabled, int rate) const;
};
