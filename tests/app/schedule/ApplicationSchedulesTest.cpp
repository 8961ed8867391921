/*
 * Checks how schedules are added, chosen, forgotten and given a destination, with the schedules
 * archive as the state shared between calls. A test writes items with SchedulesArchive::write,
 * calls ApplicationSchedules, then reads the archive or the returned item back. Times are fixed
 * UTC values passed in by the test, so the results do not depend on the real clock. Destinations
 * also depend on the multiple-computer state, which a lookup may itself change.
 */
#include "ApplicationSchedules.h"
#include "MultipleMacState.h"
#include "SchedulesArchive.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Both name fields get the same value, so a test passes whichever form it wants to match, such as
// "carol-storage" for a storage name.
NorvaneScheduleItem job(const QString& user, const QDateTime& time) {
    NorvaneScheduleItem item;
    item.setUsername(user);
    item.setNorvaneUserName(user);
    item.setFrequency(2);
    item.setScheduleTime(time);
    item.setDestination("MyNorvane");
    return item;
}

// The storage name is made to differ from the login name, so the added item shows which of the two
// it was given: account("bob") must yield "bob-storage".
ApplicationSchedules::Account account(const QString& user) {
    ApplicationSchedules::Account account;
    account.norvaneUserName = user;
    account.storageUserName = user + "-storage";
    account.scrambledPassword = "scrambled";
    account.userAtServer = user + "@storage.example";
    account.ssl = "YES";
    account.quotaServer = "quota.example";
    return account;
}

QDateTime at(int day, int hour, int minute) {
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute), QTimeZone::utc());
}

const auto kDestination = [] { return QStringLiteral("MyNorvane"); };

} // namespace

// The daily schedule of a first login is added to the archive beside the other accounts' items,
// which stay exactly as stored; a second call adds none.
TEST(ApplicationSchedules, TheDefaultScheduleIsAddedOnceBesideTheOtherAccounts) {
    TempRoot root;
    ASSERT_TRUE(
        SchedulesArchive::write({job("carol-storage", at(3, 20, 0)), job("dave-storage", at(4, 9, 0))}));
    ApplicationSchedules schedules;
    // Counts the calls to the reference callback, to show that the reference file is asked for
    // only when an item is really added.
    int referenceAsked = 0;
    const auto reference = [&] {
        ++referenceAsked;
        return QStringLiteral("/data/bob/BackupSet.plist");
    };
    // The proposal of 19:30 is still ahead of the 12:00 passed as now, so it is stored unchanged.
    ASSERT_TRUE(schedules.createScheduleForDefaultBackupSet(account("bob"), at(3, 12, 0), at(3, 19, 30),
                                                            kDestination, reference));
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_TRUE(stored.at(0).isEqualToScheduleItem(job("carol-storage", at(3, 20, 0))));
    EXPECT_TRUE(stored.at(1).isEqualToScheduleItem(job("dave-storage", at(4, 9, 0))));
    const NorvaneScheduleItem& added = stored.at(2);
    EXPECT_EQ(added.username(), "bob-storage");
    EXPECT_EQ(added.frequency(), 2);
    EXPECT_EQ(added.selectedDaysForSchedule(), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(added.scheduleTime(), at(3, 19, 30));
    EXPECT_EQ(added.processReferenceFile(), "/data/bob/BackupSet.plist");
    // The archive now holds three items, but the object's own list has just the one for bob's
    // account.
    EXPECT_EQ(schedules.configuredSchedules().size(), 1);

    // The second call finds bob's schedule already there: it returns false, leaves three items in
    // the archive and does not ask for a reference file again.
    EXPECT_FALSE(schedules.createScheduleForDefaultBackupSet(account("bob"), at(3, 12, 0), at(3, 19, 30),
                                                             kDestination, reference));
    EXPECT_EQ(SchedulesArchive::read().size(), 3);
    EXPECT_EQ(referenceAsked, 1);
}

// A proposal still to come is kept; one already passed is replaced by now plus three hours, with
// the date carried over. At 20:15 a 19:30 proposal becomes 23:15, at 22:40 an 18:05 one becomes
// 01:40 the next day, and 23:00 on 31 March leads to 02:00 on 1 April.
TEST(ApplicationSchedules, APassedProposalRunsThreeHoursFromNow) {
    struct Case {
        QDateTime now;
        QDateTime proposal;
        QDateTime expected;
    };
    const Case cases[] = {
        {at(3, 12, 0), at(3, 19, 30), at(3, 19, 30)},
        {at(3, 20, 15), at(3, 19, 30), at(3, 23, 15)},
        {at(3, 22, 40), at(3, 18, 5), at(4, 1, 40)},
        {QDateTime(QDate(2025, 3, 31), QTime(23, 0), QTimeZone::utc()), at(31, 18, 0),
         QDateTime(QDate(2025, 4, 1), QTime(2, 0), QTimeZone::utc())},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationSchedules::defaultRunTime(c.proposal, c.now), c.expected)
            << c.now.toString().toStdString();
}

TEST(ApplicationSchedules, TheNextScheduleIsTheEarliestOfTheUsersItems) {
    TempRoot root;
    // With nothing archived yet, the lookup gives an empty optional instead of a default item.
    EXPECT_FALSE(ApplicationSchedules::getNextScheduleForUser("bob").has_value());
    // Has the same user and time as another item, so only the destination tells which of the two
    // was returned.
    NorvaneScheduleItem laterOfEqual = job("bob", at(3, 8, 0));
    laterOfEqual.setDestination("Second");
    ASSERT_TRUE(SchedulesArchive::write(
        {job("bob", at(5, 8, 0)), job("carol", at(1, 8, 0)), job("bob", at(3, 8, 0)), laterOfEqual}));
    const std::optional<NorvaneScheduleItem> next = ApplicationSchedules::getNextScheduleForUser("bob");
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->scheduleTime(), at(3, 8, 0));
    // Two of bob's items share 3 March 08:00 and the one later in the archive wins. Carol's item
    // of 1 March is earlier than both but belongs to another user.
    EXPECT_EQ(next->destination(), "Second");
    EXPECT_FALSE(ApplicationSchedules::getNextScheduleForUser("dave").has_value());
}

TEST(ApplicationSchedules, ResettingForgetsTheUsersItemsOnlyWithoutAnArchive) {
    TempRoot root;
    ASSERT_TRUE(SchedulesArchive::write({job("bob", at(3, 8, 0)), job("bob", at(4, 8, 0))}));
    ApplicationSchedules schedules;
    schedules.ReloadSchedules("bob");
    // The archive file still exists, so the reset keeps both loaded items; the same call clears
    // them once the file is removed.
    schedules.resetAllScheduleJobs("bob");
    EXPECT_EQ(schedules.configuredSchedules().size(), 2);
    QFile::remove(SchedulesArchive::path());
    schedules.resetAllScheduleJobs("bob");
    EXPECT_TRUE(schedules.configuredSchedules().isEmpty());
}

// An account switched on for multiple computers without a folder name gets this computer's folder
// stored before the schedule names it; a stored name, and an account not switched on, stay as
// they are.
TEST(ApplicationSchedules, MultipleComputersOnWithoutANameStoreThisComputersFolderFirst) {
    TempRoot root;
    const MultipleMacState state(MultipleMacState::path());
    ASSERT_TRUE(state.setEnabled("alice", QString()));
    ASSERT_TRUE(state.setEnabled("bob", "BOB_MAC"));
    ASSERT_TRUE(state.setDisabled("carol"));
    struct Case {
        QString user;
        QString destination;
        QString stored;
    };
    const Case cases[] = {
        {"alice", "DESK_MAC", "DESK_MAC"},
        {"bob", "BOB_MAC", "BOB_MAC"},
        {"carol", "MyNorvane", QString()},
        {"dave", "MyNorvane", QString()},
    };
    // Carol was switched off and dave has no entry at all; both get the plain destination, and
    // looking it up stores no folder name for them.
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationSchedules::destinationForUser(c.user, "DESK_MAC"), c.destination)
            << c.user.toStdString();
        EXPECT_EQ(state.entryFor(c.user).folderName, c.stored) << c.user.toStdString();
    }
    // Relies on the loop above having stored DESK_MAC for alice. A stored name wins over the
    // computer's folder passed in, so OTHER_MAC is ignored.
    EXPECT_EQ(ApplicationSchedules::destinationForUser("alice", "OTHER_MAC"), "DESK_MAC");
}
