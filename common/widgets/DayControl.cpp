/*
 * Keeps a DaySet and seven child toggles in step. Setters change the set and push it to the
 * toggles through render(); a click goes the other way, from the toggle through dayToggled() into
 * the set, and then out as stateDidChange().
 */
#include "DayControl.h"

#include "DayControlItem.h"

#include <QGraphicsDropShadowEffect>

namespace {

constexpr int kShadowOffset = 3;

} // namespace

DayControl::DayControl(QWidget* parent) : QWidget(parent) {
    setMinimumSize(7 * 60, 40);
    for (int day = 0; day < DaySet::kDays; ++day) {
        auto* item = new DayControlItem(day, this);
        // Every toggle but the first casts a shadow down and to the right.
        if (day > 0) {
            auto* shadow = new QGraphicsDropShadowEffect(item);
            shadow->setOffset(kShadowOffset, kShadowOffset);
            shadow->setBlurRadius(4);
            item->setGraphicsEffect(shadow);
        }
        connect(item, &DayControlItem::toggled, this, &DayControl::dayToggled);
        mSectionsArray.append(item);
    }
}

// Null for a day outside the row, since value() returns a default there.
DayControlItem* DayControl::item(int day) const {
    return mSectionsArray.value(day);
}

void DayControl::setDays(const DaySet& days) {
    mDays = days;
    render();
}

void DayControl::setSelectedDays(const QList<int>& days) {
    mDays.setSelectedDays(days);
    render();
}

void DayControl::setDayState(int state) {
    mDays.setDayState(state);
    render();
}

// Setting an item's state emits no toggled signal, so this never comes back through dayToggled().
void DayControl::render() {
    for (DayControlItem* item : mSectionsArray)
        item->setState(mDays.isOn(item->day()));
}

void DayControl::dayToggled(int day) {
    mDays.setOn(day, mSectionsArray.at(day)->state());
    emit stateDidChange();
}

void DayControl::resizeEvent(QResizeEvent*) {
    const int count = int(mSectionsArray.size());
    for (int day = 0; day < count; ++day) {
        // Both edges are rounded down from the full width, so neighbours share an edge and no
        // pixels are lost: at width 424 the first item spans 0 to 60, the second 60 to 121.
        const int left = width() * day / count;
        const int right = width() * (day + 1) / count;
        mSectionsArray.at(day)->setGeometry(left, 0, right - left, height());
    }
}
