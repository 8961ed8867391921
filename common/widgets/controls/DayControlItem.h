#pragma once

#include <QWidget>

class QPropertyAnimation;
class QSequentialAnimationGroup;

// One weekday's toggle in the day control: its plate image ("DaySelected" when on,
// "DayDeselected" when off) scaled into its frame, with the day's name centred near the top.
// A click flips it, pulses it and tells the control.
class DayControlItem : public QWidget {
    Q_OBJECT
public:
    DayControlItem(int day, QWidget* parent = nullptr);

    int day() const { return mDay; }
    bool state() const { return mState; }
    void setState(bool on);
    static QString dayName(int day);
    // The font of the day's name, and the width the item needs to show the name whole.
    QFont labelFont() const;
    int labelWidth() const;

    // The pulse: the frame grows by 3 pixels on each side over 0.1 s, then shrinks back over
    // 0.05 s. It runs on its own while the event loop goes on.
    void startAnimations();
    bool isPulsing() const;

signals:
    void toggled(int day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int mDay;
    bool mState = false;
    QSequentialAnimationGroup* mPulse = nullptr;
};
