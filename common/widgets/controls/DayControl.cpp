/*
 * Keeps a DaySet and seven child toggles in step, with the set as the record that callers read.
 * Programmatic changes go into the set and out to the toggles through render(), while a click
 * arrives from a toggle through dayToggled() and ends in stateDidChange(). The minimum width is
 * fixed once, at construction, from the widest label.
 */
#include "DayControl.h"

#include "DayControlItem.h"

#include <QGraphicsDropShadowEffect>

#include <algorithm>

namespace {

constexpr int kShadowOffset = 3;
constexpr int kSmallestItemWidth = 60;
constexpr int kHeight = 40;

} // namespace

DayControl::DayControl(QWidget* parent) : QWidget(parent) {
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
    // Every item is as wide as the longest name ("Wednesday") needs, in the system's font.
    int itemWidth = kSmallestItemWidth;
    for (const DayControlItem* item : mSectionsArray)
        itemWidth = std::max(itemWidth, item->labelWidth());
    setMinimumSize(DaySet::kDays * itemWidth, kHeight);
}

// Null for a day outside 0 to 6, since value() returns a default there.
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

// DayControlItem::setState() emits nothing, so showing the set is not reported as a user's change.
void DayControl::render() {
    for (DayControlItem* item : mSectionsArray)
        item->setState(mDays.isOn(item->day()));
}

// The item flips its state before it emits toggled, so state() here is already the new one. The
// set is updated before the signal, so a listener calling days() sees the change.
void DayControl::dayToggled(int day) {
    mDays.setOn(day, mSectionsArray.at(day)->state());
    emit stateDidChange();
}

void DayControl::resizeEvent(QResizeEvent*) {
    const int count = int(mSectionsArray.size());
    for (int day = 0; day < count; ++day) {
        // Rounding each shared edge, not one width, leaves no gaps: at width 500 the items start
        // at 0, 71, 142 and 214, and the last ends at 500.
        const int left = width() * day / count;
        const int right = width() * (day + 1) / count;
        mSectionsArray.at(day)->setGeometry(left, 0, right - left, height());
    }
}
