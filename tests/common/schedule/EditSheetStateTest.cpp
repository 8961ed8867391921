/*
 * Checks how an edit sheet's state turns a schedule item into rows, weekday choices and enabled
 * controls, and how later choices go back into an item. The tests load an item through sheetFor at
 * the fixed clock kNow, then read the sheet or send it row, day, pop-up and email changes and read
 * it again. The sheet keeps its state between these calls, so expectations late in a test depend
 * on the steps before them. The last test drives DaySet, which carries the weekdays, by itself.
 */
#include "EditSheetState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Row = NextRunRules::Row;

// 5 March 2025 is a Wednesday.
const QDateTime kNow(QDate(2025, 3, 5), QTime(10, 0), Qt::UTC);

// Frequencies are plain numbers here, and the cases below pair them with kinds: 0 once, 1 hourly,
// 2 daily, 3 weekly, 4 monthly, 5 selected days. Leaving out the time gives kNow, so an item
// without a time needs an explicit QDateTime().
NorvaneScheduleItem itemOf(int frequency, const QList<int>& days = {}, const QDateTime& time = kNow) {
    NorvaneScheduleItem item;
    item.setFrequency(frequency);
    item.setSelectedDaysForSchedule(days);
    item.setScheduleTime(time);
    return item;
}

EditSheetState sheetFor(const NorvaneScheduleItem& item) {
    EditSheetState sheet;
    sheet.setScheduledJobFields(item, false, kNow);
    return sheet;
}

} // namespace

TEST(EditSheetState, FillsTheRowsTitleAndDaysFromTheItem) {
    struct Case {
        std::string name;
        NorvaneScheduleItem item;
        // No value means that no row may be on, as for frequency 17.
        std::optional<Row> row;
        QString title;
        QList<int> days;
        // Follows the item's time only for the monthly kind: 17 February gives 17 there, while the
        // weekly case with the same time expects 5, the day of kNow. A monthly item without a time
        // falls back to 5 as well.
        int dayOfMonth;
        bool timeField;
        bool dayOfMonthEnabled;
    };
    // A Monday, so the weekly case can get {1} only from the item's own time; the weekday of kNow
    // would give {3}.
    const QDateTime the17th(QDate(2025, 2, 17), QTime(8, 0), Qt::UTC);
    const Case cases[] = {
        {"daily", itemOf(2), Row::FirstRow, "Daily Schedule", {0, 1, 2, 3, 4, 5, 6}, 5, true, false},
        {"selected days", itemOf(5, {1, 3}), Row::FirstRow, "Week-Day(s)", {1, 3}, 5, true, false},
        {"selected days without days",
         itemOf(5),
         Row::FirstRow,
         "Week-Day(s)",
         {1, 2, 3, 4, 5},
         5,
         true,
         false},
        {"weekly without days takes its run's weekday",
         itemOf(3, {}, the17th),
         Row::FirstRow,
         "Week-Day(s)",
         {1},
         5,
         true,
         false},
        {"hourly", itemOf(1), Row::HourlyRow, "Daily Schedule", {}, 5, true, false},
        {"once", itemOf(0), Row::OnceRow, "Daily Schedule", {}, 5, false, false},
        {"monthly", itemOf(4, {}, the17th), Row::MonthlyRow, "Daily Schedule", {}, 17, true, true},
        {"an unknown kind", itemOf(17), std::nullopt, "Daily Schedule", {}, 5, false, false},
        {"no time", itemOf(4, {}, QDateTime()), Row::MonthlyRow, "Daily Schedule", {}, 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditSheetState sheet = sheetFor(c.item);
        // Rows that must be off are checked too. An empty optional equals none of the four, so the
        // unknown kind needs them all off.
        for (const Row row : {Row::FirstRow, Row::HourlyRow, Row::OnceRow, Row::MonthlyRow})
            EXPECT_EQ(sheet.isRowOn(row), c.row == row) << row;
        EXPECT_EQ(sheet.firstRowTitle(), c.title);
        EXPECT_EQ(sheet.days().selectedDays(), c.days);
        EXPECT_EQ(sheet.dayOfMonth(), c.dayOfMonth);
        EXPECT_EQ(sheet.enabled().timeField, c.timeField);
        EXPECT_EQ(sheet.enabled().dayOfMonth, c.dayOfMonthEnabled);
    }
}

TEST(EditSheetState, RowsAndDaysFollowEachOther) {
    EditSheetState sheet = sheetFor(itemOf(1));
    // Choosing days while the hourly row is on moves the choice to FirstRow. That row serves two
    // kinds: part of the week titles it Week-Day(s), all seven days title it Daily Schedule.
    sheet.stateDidChange(DaySet::fromDays({1, 2, 3, 4, 5}));
    EXPECT_TRUE(sheet.isRowOn(Row::FirstRow));
    EXPECT_FALSE(sheet.isRowOn(Row::HourlyRow));
    EXPECT_EQ(sheet.firstRowTitle(), "Week-Day(s)");
    EXPECT_FALSE(sheet.enabled().dayOfMonth);

    sheet.stateDidChange(DaySet::fromDays({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(sheet.firstRowTitle(), "Daily Schedule");
    // Choosing the daily row again after all days came on turns them off.
    sheet.updateScheduleTimeSettings(Row::FirstRow, true, kNow);
    EXPECT_EQ(sheet.days().dayState(), DaySet::kAllOff);
    EXPECT_FALSE(sheet.anyRowOn());
    // With no row on, the email switch is disabled too.
    EXPECT_EQ(sheet.enabled().emailNotification, false);
    // The same call now starts from no days and turns all seven on, so its result depends on the
    // days held before it.
    sheet.updateScheduleTimeSettings(Row::FirstRow, true, kNow);
    EXPECT_EQ(sheet.days().dayState(), DaySet::kAllOn);
    EXPECT_EQ(sheet.item().frequency(), 2);

    // Moving to another row clears the days and writes both a frequency and the row's own number
    // into the item.
    sheet.updateScheduleTimeSettings(Row::OnceRow, true, kNow);
    EXPECT_EQ(sheet.days().dayState(), DaySet::kAllOff);
    EXPECT_FALSE(sheet.isRowOn(Row::FirstRow));
    EXPECT_EQ(sheet.item().frequency(), 0);
    EXPECT_EQ(sheet.item().scheduleTimeSettings(), int(Row::OnceRow));
    EXPECT_FALSE(sheet.enabled().timeField);

    // An empty day set turns off even the once row, which had no days on to begin with.
    sheet.stateDidChange(DaySet());
    EXPECT_FALSE(sheet.anyRowOn());
    EXPECT_EQ(sheet.firstRowTitle(), "Daily Schedule");
}

TEST(EditSheetState, TimeControlsApplyByRowAndOnceAfterThePopUpOpened) {
    struct Case {
        std::string name;
        std::function<void(EditSheetState&)> steps;
        // Expected results of successive calls on one sheet; the list's length sets how many calls
        // are made.
        std::vector<bool> answers;
    };
    const Case cases[] = {
        {"daily", [](EditSheetState&) {}, {true, true}},
        {"hourly",
         [](EditSheetState& s) { s.updateScheduleTimeSettings(Row::HourlyRow, true, kNow); },
         {true}},
        {"once", [](EditSheetState& s) { s.updateScheduleTimeSettings(Row::OnceRow, true, kNow); }, {false}},
        {"the pop-up opened", [](EditSheetState& s) { s.popupButtonWillPop(); }, {true, true}},
        {"the pop-up opened, then all days off",
         [](EditSheetState& s) {
             // Opening the pop-up grants a single call: the first answers true although no row is
             // on any more, the second goes by the rows again and answers false.
             s.popupButtonWillPop();
             s.stateDidChange(DaySet());
         },
         {true, false}},
        {"no row", [](EditSheetState& s) { s.stateDidChange(DaySet()); }, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditSheetState sheet = sheetFor(itemOf(2));
        c.steps(sheet);
        for (const bool answer : c.answers)
            EXPECT_EQ(sheet.enableTimeControls(), answer);
    }
}

TEST(EditSheetState, EmailSwitchesAndAddresses) {
    EditSheetState sheet = sheetFor(itemOf(2));
    EXPECT_FALSE(sheet.enabled().emailOptions);
    // Switching notification on selects notifyAlways and opens the email options.
    sheet.setEmailNotification(true);
    EXPECT_TRUE(sheet.notifyAlways());
    EXPECT_FALSE(sheet.notifyOnFailure());
    EXPECT_TRUE(sheet.enabled().emailOptions);
    sheet.setSendLogExtract(true);
    // The two notify choices exclude each other, so this one clears notifyAlways.
    sheet.setNotifyOnFailure(true);
    EXPECT_FALSE(sheet.notifyAlways());
    // Switching notification off also drops the log extract choice made above.
    sheet.setEmailNotification(false);
    EXPECT_FALSE(sheet.sendLogExtract());
    sheet.setEmailNotification(true);

    // Used twice below: with a bad entry after the thousandth address, which must still be found,
    // and without it, which must pass.
    QStringList thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.append(QString("user%1@example.com").arg(i));
    // Each piece between commas has to be an address by itself, so a doubled or trailing comma
    // fails through the empty piece it leaves.
    const struct {
        QString addresses;
        std::optional<QString> alert;
    } cases[] = {
        {"", "Enter an email address to receive the email notification"},
        {"a@example.com,,b@example.com", "Provide a valid email address"},
        {"a@example.com,", "Provide a valid email address"},
        {"   ", "Provide a valid email address"},
        {"a@example.com,b@example", "Provide a valid email address"},
        {thousand.join(',') + ",x", "Provide a valid email address"},
        {"a@example.com,b@example.com", std::nullopt},
        {thousand.join(','), std::nullopt},
    };
    for (const auto& c : cases) {
        // The joined list is nearly 20,000 characters long, so the trace shows only its start.
        SCOPED_TRACE(c.addresses.left(60).toStdString());
        sheet.setEmailIds(c.addresses);
        EXPECT_EQ(sheet.emailAlert(), c.alert);
    }
}

TEST(EditSheetState, SavingWeekDaysTakesTheControlsDaysOnlyOnceTheyWereChosen) {
    const NextRunRules rules(kNow, QTimeZone::utc());
    EditSheetState sheet = sheetFor(itemOf(5, {2, 4}));
    // No stateDidChange has come yet, so the item's own days are saved.
    EXPECT_EQ(sheet.itemToSave(rules).selectedDaysForSchedule(), (QList<int>{2, 4}));
    sheet.stateDidChange(DaySet::fromDays({1, 5}));
    const NorvaneScheduleItem saved = sheet.itemToSave(rules);
    EXPECT_EQ(saved.frequency(), 5);
    EXPECT_EQ(saved.selectedDaysForSchedule(), (QList<int>{1, 5}));
    // From Wednesday 5 March the next of Monday and Friday is Friday the 7th, at the item's 10:00.
    EXPECT_EQ(saved.scheduleTime(), QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::UTC));
}

TEST(DaySet, StatesAfterSettingDays) {
    DaySet days;
    days.setSelectedDays({0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(days.dayState(), DaySet::kAllOn);
    // An empty list is ignored and leaves the seven days on.
    days.setSelectedDays({});
    EXPECT_EQ(days.dayState(), DaySet::kAllOn);
    days.setDayState(1);
    EXPECT_EQ(days.dayState(), DaySet::kAllOff);
    // Numbers outside 0 to 6 are dropped: 9 and -1 go, 3 stays.
    days.setSelectedDays({3, 9, -1});
    EXPECT_EQ(days.selectedDays(), QList<int>{3});
    EXPECT_EQ(days.dayState(), DaySet::kSome);
    // A state number DaySet does not know changes nothing.
    days.setDayState(7);
    EXPECT_EQ(days.selectedDays(), QList<int>{3});
    days.toggle(3);
    EXPECT_EQ(days.dayState(), DaySet::kAllOff);
}
