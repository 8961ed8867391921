#pragma once

#include "DaySet.h"
#include "NextRunRules.h"
#include "NorvaneScheduleItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the schedule edit sheet shows and how its controls depend on each other: the kind rows
// (the first titled "Daily Schedule" with all seven days on and "Week-Day(s)" with one to six,
// then hourly, once and monthly), the weekdays, the day of month, the e-mail and cut-off
// switches, and which controls are enabled. The sheet's widgets render it and report each click
// here; saving reads it. A test drives it without a window.
//
// One state lives as long as the window: the weekdays last chosen in the day control are kept
// from one edit to the next, as the sheet does.
class EditSheetState {
public:
    using Row = NextRunRules::Row;
    static inline const QString kDailyTitle = QStringLiteral("Daily Schedule");
    static inline const QString kWeekDaysTitle = QStringLiteral("Week-Day(s)");

    // Which controls take input.
    struct Enabled {
        bool timeField = false;
        bool desktopNotification = false;
        bool emailAddresses = false;
        bool emailNotification = false;
        bool cutoff = false;
        bool cutoffTime = false;
        bool emailOptions = false;
        bool dayOfMonth = false;
    };

    // Fills the sheet for an item: its kind, days, day of month and switches, with the cut-off
    // and the two shared switches from the preferences. The edit starts from a copy of the item.
    void setScheduledJobFields(const NorvaneScheduleItem& item, bool isNew, const QDateTime& now);
    void setPreferences(bool cutoffEnabled, const QDateTime& cutoffTime, bool desktopNotification,
                        bool startMissedSchedule);

    // A click on a kind row, which leaves the row on or off.
    void updateScheduleTimeSettings(Row row, bool on, const QDateTime& now);
    // The day control's days changed.
    void stateDidChange(const DaySet& days);
    // The day-of-month pop-up is about to open.
    void popupButtonWillPop();
    void setDayOfMonth(int day) { mDayOfMonth = day; }
    void setPicker(const QDateTime& time) { mItem.setScheduleTime(time); }

    void setEmailNotification(bool on);
    void setNotifyOnFailure(bool on);
    void setNotifyAlways(bool on);
    void setSendLogExtract(bool on) { mSendLogExtract = on; }
    void setEmailIds(const QString& addresses) { mEmailIds = addresses; }
    void setCutoff(bool on, const QDateTime& time);
    void setDesktopNotification(bool on) { mDesktopNotification = on; }
    void setStartMissedSchedule(bool on) { mStartMissedSchedule = on; }

    bool isRowOn(Row row) const;
    bool anyRowOn() const;
    QString firstRowTitle() const { return mFirstTitle; }
    DaySet days() const { return mDays; }
    int dayOfMonth() const { return mDayOfMonth; }
    Enabled enabled() const;
    // Whether the time field applies; opening the pop-up counts once.
    bool enableTimeControls();

    bool emailNotification() const { return mEmailNotification; }
    bool notifyOnFailure() const { return mNotifyOnFailure; }
    bool notifyAlways() const { return mNotifyAlways; }
    bool sendLogExtract() const { return mSendLogExtract; }
    QString emailIds() const { return mEmailIds; }
    bool cutoffEnabled() const { return mCutoffEnabled; }
    QDateTime cutoffTime() const { return mCutoffTime; }
    bool desktopNotification() const { return mDesktopNotification; }
    bool startMissedSchedule() const { return mStartMissedSchedule; }
    bool isNewSchedule() const { return mIsNew; }
    bool shouldEditOnceJob() const { return mShouldEditOnceJob; }
    void setShouldEditOnceJob(bool on) { mShouldEditOnceJob = on; }

    // The item being edited, as the sheet has it so far, and as it was when the edit began.
    const NorvaneScheduleItem& item() const { return mItem; }
    const NorvaneScheduleItem& scheduleItemOfSelectedIndex() const { return mOriginal; }

    // The message that keeps the sheet open because of the addresses; none when they do.
    std::optional<QString> emailAlert() const;
    // The item as saving makes it: kind, days and run time by the rules at now, and the switches.
    NorvaneScheduleItem itemToSave(const NextRunRules& rules) const;

private:
    void onlyRow(Row row);
    void setAllDays(bool on);

    NorvaneScheduleItem mItem;
    NorvaneScheduleItem mOriginal;
    bool mIsNew = false;
    bool mShouldEditOnceJob = false;
    bool mRows[5] = {};
    QString mFirstTitle = kDailyTitle;
    DaySet mDays;
    bool mAllDaysThroughFirstRow = false;
    QList<int> mSelectedDaysForSchedule;
    bool mPopupOpened = false;
    int mDayOfMonth = 1;
    bool mEmailNotification = false;
    bool mNotifyOnFailure = false;
    bool mNotifyAlways = false;
    bool mSendLogExtract = false;
    QString mEmailIds;
    bool mCutoffEnabled = false;
    QDateTime mCutoffTime;
    bool mDesktopNotification = false;
    bool mStartMissedSchedule = false;
};
