/*
 * Holds the edit sheet's choices as plain state and turns them into a schedule item.
 * setScheduledJobFields() copies the item and derives rows, title and days from its frequency;
 * clicks then change the copy and the flags, and itemToSave() hands the result to NextRunRules for
 * the final run time. The methods keep at most one kind row on at a time, and the first row's
 * title tells a daily schedule from one on chosen weekdays.
 */
#include "EditSheetState.h"

#include "CalendarDate.h"
#include "TSUtility.h"

namespace {

constexpr int kOnce = NextRunRules::Once;
const QList<int> kMondayToFriday{1, 2, 3, 4, 5};

} // namespace

// Row tags index mRows directly. MonthlyRow is 4, so the array needs five entries although there
// are four rows.
void EditSheetState::onlyRow(Row row) {
    for (bool& on : mRows)
        on = false;
    mRows[row] = true;
}

void EditSheetState::setAllDays(bool on) {
    mDays.setDayState(on ? DaySet::kAllOn : DaySet::kAllOff);
    // Remembered so that the next click on the daily row can tell whether it should switch the
    // full week off again.
    mAllDaysThroughFirstRow = on;
}

void EditSheetState::setScheduledJobFields(const NorvaneScheduleItem& item, bool isNew,
                                           const QDateTime& now) {
    mItem = item;
    mOriginal = item;
    mIsNew = isNew;
    mDays = DaySet();
    mFirstTitle = kDailyTitle;
    for (bool& on : mRows)
        on = false;
    // Days and run time are read from the item as passed in. The run time is taken in local time,
    // since the weekday and day of month below must be those the user sees.
    const QList<int> days = item.selectedDaysForSchedule();
    const QDateTime runTime = item.scheduleTime().toLocalTime();
    switch (item.frequency()) {
    case NextRunRules::Daily:
        onlyRow(Row::FirstRow);
        mDays.setDayState(DaySet::kAllOn);
        break;
    case NextRunRules::SelectedDays:
    case NextRunRules::Weekly: {
        onlyRow(Row::FirstRow);
        mFirstTitle = kWeekDaysTitle;
        // Used only when the item lists no days. A weekly item whose local run time falls on a
        // Wednesday gets day 3; one without a valid time, or of the SelectedDays kind, gets Monday
        // to Friday.
        const QList<int> fallback = item.frequency() == NextRunRules::SelectedDays || !runTime.isValid()
                                        ? kMondayToFriday
                                        : QList<int>{CalendarDate::weekdayNumber(runTime.date())};
        mDays.setSelectedDays(days.isEmpty() ? fallback : days);
        break;
    }
    case NextRunRules::Hourly:
        onlyRow(Row::HourlyRow);
        break;
    case NextRunRules::Once:
        onlyRow(Row::OnceRow);
        break;
    case NextRunRules::Monthly:
        onlyRow(Row::MonthlyRow);
        break;
    default:
        break;
    }
    // Only a monthly item with a valid time supplies its own day; otherwise the pop-up starts at
    // today's day of month.
    mDayOfMonth =
        mRows[Row::MonthlyRow] && runTime.isValid() ? runTime.date().day() : now.toLocalTime().date().day();
    mEmailNotification = item.sendEmailNotification();
    mEmailIds = item.emailids();
    mNotifyOnFailure = item.notifyOnFailure();
    mNotifyAlways = item.sendEmailNotification() && !item.notifyOnFailure();
    mSendLogExtract = item.sendLogExtract();
    // setPreferences() writes this switch too, so the later of the two calls decides its value.
    mStartMissedSchedule = item.shouldStartMissedScheduleBackup();
}

void EditSheetState::setPreferences(bool cutoffEnabled, const QDateTime& cutoffTime, bool desktopNotification,
                                    bool startMissedSchedule) {
    mCutoffEnabled = cutoffEnabled;
    mCutoffTime = cutoffTime;
    mDesktopNotification = desktopNotification;
    mStartMissedSchedule = startMissedSchedule;
}

void EditSheetState::updateScheduleTimeSettings(Row row, bool on, const QDateTime& now) {
    switch (row) {
    case Row::FirstRow:
        if (mFirstTitle == kDailyTitle) {
            // Under the daily title the click works as a toggle of the full week: if all days were
            // already turned on through this row, they go off and the row ends up off, even when
            // the widget reports it on.
            const bool allOn = on && !mAllDaysThroughFirstRow;
            setAllDays(allOn);
            mItem.setFrequency(NextRunRules::Daily);
            mItem.setScheduleTime(now);
            on = allOn;
        } else {
            // Coming from chosen weekdays, the first click returns the row to a daily schedule.
            // The item's frequency is left for applySheetChoice() to set on saving.
            mFirstTitle = kDailyTitle;
            setAllDays(on);
        }
        break;
    case Row::HourlyRow:
        mItem.setFrequency(NextRunRules::Hourly);
        mItem.setScheduleTime(now);
        setAllDays(false);
        break;
    case Row::OnceRow:
        mItem.setFrequency(kOnce);
        mItem.setScheduleTime(now);
        setAllDays(false);
        break;
    case Row::MonthlyRow:
        mItem.setFrequency(NextRunRules::Monthly);
        setAllDays(false);
        break;
    }
    // onlyRow() switches the clicked row on, so its real state has to be written afterwards. A
    // click that turns a row off therefore leaves no row on.
    onlyRow(row);
    mRows[row] = on;
    // applySheetChoice() compares this tag with OnceRow before it gives a once item a new run
    // time.
    mItem.setScheduleTimeSettings(row);
}

// The day count picks the first row's title and state: turning Sunday off in a full week leaves
// six days, which changes "Daily Schedule" to "Week-Day(s)", and turning the last day off switches
// the row off.
void EditSheetState::stateDidChange(const DaySet& days) {
    mDays = days;
    mRows[Row::HourlyRow] = mRows[Row::OnceRow] = mRows[Row::MonthlyRow] = false;
    const int count = days.count();
    if (count == DaySet::kDays) {
        mRows[Row::FirstRow] = true;
        mFirstTitle = kDailyTitle;
        mAllDaysThroughFirstRow = true;
    } else if (count > 0) {
        mFirstTitle = kWeekDaysTitle;
        mRows[Row::FirstRow] = true;
        mSelectedDaysForSchedule = days.selectedDays();
    } else {
        mFirstTitle = kDailyTitle;
        mRows[Row::FirstRow] = false;
        mAllDaysThroughFirstRow = false;
    }
}

// Opening the pop-up already selects the monthly row, before a day is picked. The item's frequency
// stays as it is until saving.
void EditSheetState::popupButtonWillPop() {
    onlyRow(Row::MonthlyRow);
    setAllDays(false);
    mPopupOpened = true;
}

void EditSheetState::setEmailNotification(bool on) {
    mEmailNotification = on;
    if (on) {
        // Switching e-mail on starts from "always". Switching it off clears the log extract but
        // keeps the choice between always and failure only.
        mNotifyAlways = true;
        mNotifyOnFailure = false;
    } else {
        mSendLogExtract = false;
    }
}

void EditSheetState::setNotifyOnFailure(bool on) {
    mNotifyOnFailure = on;
    mNotifyAlways = !on;
}

void EditSheetState::setNotifyAlways(bool on) {
    mNotifyAlways = on;
    mNotifyOnFailure = !on;
}

void EditSheetState::setCutoff(bool on, const QDateTime& time) {
    mCutoffEnabled = on;
    mCutoffTime = time;
}

bool EditSheetState::isRowOn(Row row) const {
    return mRows[row];
}

bool EditSheetState::anyRowOn() const {
    return mRows[Row::FirstRow] || mRows[Row::HourlyRow] || mRows[Row::OnceRow] || mRows[Row::MonthlyRow];
}

EditSheetState::Enabled EditSheetState::enabled() const {
    if (!anyRowOn())
        return {};
    Enabled enabled;
    // A once job runs a fixed lead after saving, whatever the picker holds, so its time field
    // takes no input.
    enabled.timeField = !mRows[Row::OnceRow];
    enabled.desktopNotification = true;
    enabled.emailAddresses = true;
    enabled.emailNotification = true;
    enabled.cutoff = true;
    enabled.cutoffTime = mCutoffEnabled;
    enabled.emailOptions = mEmailNotification;
    enabled.dayOfMonth = mRows[Row::MonthlyRow];
    return enabled;
}

bool EditSheetState::enableTimeControls() {
    if (mRows[Row::FirstRow] || mRows[Row::HourlyRow])
        return true;
    if (mRows[Row::OnceRow])
        return false;
    // This query changes state: getting here with the pop-up flag set uses the flag up, so with no
    // row on a second call returns false.
    if (mRows[Row::MonthlyRow] || mPopupOpened) {
        mPopupOpened = false;
        return true;
    }
    return false;
}

std::optional<QString> EditSheetState::emailAlert() const {
    if (!mEmailNotification)
        return std::nullopt;
    if (mEmailIds.isEmpty())
        return QStringLiteral("Enter an email address to receive the email notification");
    // The pieces are checked just as split() gives them, with blanks kept, and a trailing comma
    // adds an empty piece. The first one refused decides the message.
    for (const QString& address : mEmailIds.split(','))
        if (!TSUtility::isEmailID(address))
            return QStringLiteral("Provide a valid email address");
    return std::nullopt;
}

NorvaneScheduleItem EditSheetState::itemToSave(const NextRunRules& rules) const {
    NorvaneScheduleItem item = mItem;
    const bool weekDays = mFirstTitle == kWeekDaysTitle;
    // The days must be in the item before applySheetChoice() runs, because the weekday rule reads
    // them from there to find the next run.
    if (mRows[Row::FirstRow] && weekDays && !mSelectedDaysForSchedule.isEmpty())
        item.setSelectedDaysForSchedule(mDays.selectedDays());
    // With no row on, saving falls back to the first row.
    Row row = Row::FirstRow;
    for (const Row candidate : {Row::FirstRow, Row::HourlyRow, Row::OnceRow, Row::MonthlyRow})
        if (mRows[candidate])
            row = candidate;
    rules.applySheetChoice(item, {row, weekDays, mItem.scheduleTime(), mDayOfMonth});
    item.setSendEmailNotification(mEmailNotification);
    item.setEmailids(mEmailIds);
    item.setSendLogExtract(mSendLogExtract);
    item.setNotifyOnFailure(mNotifyOnFailure);
    item.setShouldStartMissedScheduleBackup(mStartMissedSchedule);
    item.setDisplayDesktopNotification(mDesktopNotification);
    return item;
}
