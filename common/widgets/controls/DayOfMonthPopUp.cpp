/*
 * Lists days 1 to 31, with the number also stored as item data.
 */
#include "DayOfMonthPopUp.h"

DayOfMonthPopUp::DayOfMonthPopUp(QWidget* parent) : QComboBox(parent) {
    for (int day = 1; day <= 31; ++day)
        addItem(QString::number(day), day);
}

// A day not in the list keeps the current selection.
void DayOfMonthPopUp::selectDay(int day) {
    const int index = findData(day);
    if (index >= 0)
        setCurrentIndex(index);
}

// Emitted first, so directly connected slots run before the list opens.
void DayOfMonthPopUp::showPopup() {
    emit popupWillPop();
    QComboBox::showPopup();
}
