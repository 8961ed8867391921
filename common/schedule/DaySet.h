#pragma once

#include <QList>

#include <bitset>

// The weekdays chosen in a schedule's day control, 0 = Sunday to 6 = Saturday, as the schedule
// items number them. The edit sheet's rules and the control's toggles share this one value.
class DaySet {
public:
    static constexpr int kDays = 7;
    // dayState(): every day on, no day on, some.
    static constexpr int kAllOn = 0;
    static constexpr int kAllOff = 1;
    static constexpr int kSome = -1;

    DaySet() = default;
    static DaySet fromDays(const QList<int>& days);

    // The days that are on, ascending.
    QList<int> selectedDays() const;
    // Turns the given days on; the others keep their state. Numbers outside 0-6 are passed over.
    void setSelectedDays(const QList<int>& days);
    // kAllOn turns every day on, kAllOff every day off, any other value changes nothing.
    void setDayState(int state);
    int dayState() const;
    bool isOn(int day) const;
    void setOn(int day, bool on);
    void toggle(int day);
    int count() const { return int(mDays.count()); }

    bool operator==(const DaySet&) const = default;

private:
    std::bitset<kDays> mDays;
};
