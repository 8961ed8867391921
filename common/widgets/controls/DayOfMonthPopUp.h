#pragma once

#include <QComboBox>

// The schedule sheet's day-of-month pop-up, days 1 to 31. It says when it is about to open,
// which makes the sheet switch to the monthly kind before the user picks a day.
class DayOfMonthPopUp : public QComboBox {
    Q_OBJECT
public:
    explicit DayOfMonthPopUp(QWidget* parent = nullptr);

    int selectedDay() const { return currentData().toInt(); }
    void selectDay(int day);
    void showPopup() override;

signals:
    void popupWillPop();
};
