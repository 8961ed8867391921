/*
 * Keeps a week's chosen days as seven bits and converts them to and from day lists and the all,
 * none or some state.
 */
#include "DaySet.h"

namespace {

bool isDay(int day) {
    return day >= 0 && day < DaySet::kDays;
}

} // namespace

DaySet DaySet::fromDays(const QList<int>& days) {
    DaySet set;
    set.setSelectedDays(days);
    return set;
}

QList<int> DaySet::selectedDays() const {
    QList<int> days;
    for (int day = 0; day < kDays; ++day)
        if (mDays.test(day))
            days.append(day);
    return days;
}

// Adds to the set without clearing it, so a caller that wants exactly these days starts from an
// empty DaySet, as fromDays() does.
void DaySet::setSelectedDays(const QList<int>& days) {
    for (const int day : days)
        if (isDay(day))
            mDays.set(day);
}

void DaySet::setDayState(int state) {
    if (state == kAllOn)
        mDays.set();
    else if (state == kAllOff)
        mDays.reset();
}

int DaySet::dayState() const {
    if (mDays.all())
        return kAllOn;
    return mDays.none() ? kAllOff : kSome;
}

bool DaySet::isOn(int day) const {
    // The range test comes first because bitset::test throws for a position outside the set.
    return isDay(day) && mDays.test(day);
}

void DaySet::setOn(int day, bool on) {
    if (isDay(day))
        mDays.set(day, on);
}

void DaySet::toggle(int day) {
    if (isDay(day))
        mDays.flip(day);
}
