#pragma once

#include "DaySet.h"

#include <QList>
#include <QWidget>

class DayControlItem;

// The schedule sheet's row of seven weekday toggles, Sunday first, each a seventh of the
// control's width. It holds a DaySet and reports every change the user makes.
class DayControl : public QWidget {
    Q_OBJECT
public:
    explicit DayControl(QWidget* parent = nullptr);

    DaySet days() const { return mDays; }
    // Shows the days without reporting a change.
    void setDays(const DaySet& days);
    QList<int> selectedDays() const { return mDays.selectedDays(); }
    // Turns the given days on; the others keep their state.
    void setSelectedDays(const QList<int>& days);
    // 0 turns every day on, 1 every day off, any other value keeps them.
    void setDayState(int state);
    int dayState() const { return mDays.dayState(); }
    DayControlItem* item(int day) const;

signals:
    // The user turned a day on or off.
    void stateDidChange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void dayToggled(int day);

    DaySet mDays;
    QList<DayControlItem*> mSectionsArray;
};
