/*
 * Checks how a model of scheduled jobs edits, adds, deletes, merges and refreshes jobs in an
 * archive file that other programs change too. Each test sets up a TempRoot before it touches the
 * archive, stores jobs with SchedulesArchive::write, and then works through a SchedulerModel. A
 * change by another program is played by calling SchedulesArchive::update directly, which leaves
 * the model's own list stale. Results are judged by reading the archive back. Where nothing may be
 * written, the file's time is first set far back with agedArchive and compared afterwards.
 */
#include "SchedulerModel.h"

#include "FileLock.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "SharedFileChecks.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

namespace {

// Given in UTC, so the instant does not shift with the time zone of the machine.
const QDateTime kLongAgo(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

NorvaneScheduleItem job(const QString& user, int frequency, const QDateTime& time, int status = 0) {
    NorvaneScheduleItem item;
    item.setUsername(user);
    item.setNorvaneUserName(user + "@example.com");
    item.setFrequency(frequency);
    item.setScheduleTime(time);
    item.setStatus(status);
    item.setDestination("MyNorvane");
    return item;
}

// A fixed date in local time, not the real current day, so stored times are the same on every run.
QDateTime today(int hour, int minute) {
    return QDateTime(QDate(2025, 3, 3), QTime(hour, minute));
}

// The archive's time of change, set far back so that any write shows.
QDateTime agedArchive() {
    // Opened for writing because setting the time needs a writable handle, but without truncation,
    // so the jobs stay. The archive has to exist already, since ReadWrite would create an empty
    // one. The time is read back from the file instead of returning kLongAgo, so that later
    // comparisons use what the file system really stored.
    QFile file(SchedulesArchive::path());
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(kLongAgo, QFileDevice::FileModificationTime));
    return QFileInfo(file).lastModified();
}

// Meant to be compared with the value agedArchive returned: equal means no write since then.
QDateTime archiveChangedAt() {
    return QFileInfo(SchedulesArchive::path()).lastModified();
}

} // namespace

TEST(SchedulerModel, ASaveKeepsWhatTheDaemonWroteWhileTheSheetWasOpen) {
    TempRoot root;
    const NorvaneScheduleItem edited = job("alice", 2, today(9, 0));
    const NorvaneScheduleItem other = job("bob", 2, today(10, 0));
    ASSERT_TRUE(SchedulesArchive::write({edited, other}));
    SchedulerModel model;
    model.reloadSchedules();
    // The copy taken when the sheet opens. It is handed back on saving, so the model can tell
    // which stored job the edit was made to.
    const NorvaneScheduleItem original = model.configuredSchedules().at(0);

    // The daemon starts the other job and moves its next run on.
    ASSERT_TRUE(SchedulesArchive::update([](QList<NorvaneScheduleItem>& items) {
        // Goes past the model, whose list still shows this job as waiting at 10:00 on the first
        // day.
        items[1].setStatus(1);
        items[1].setScheduleTime(today(10, 0).addDays(1));
        return true;
    }));
    NorvaneScheduleItem changed = original;
    changed.setEmailids("alice@example.com");
    changed.setSendEmailNotification(true);
    // Saving the model's stale list whole would set the second job back to status 0 and its old
    // time.
    ASSERT_TRUE(model.norvaneUpdateSchedule(changed, original));

    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].emailids(), "alice@example.com");
    EXPECT_EQ(stored[1].status(), 1);
    EXPECT_EQ(stored[1].scheduleTime(), today(10, 0).addDays(1));
    // No reload comes before this: the save itself must also bring the other program's change into
    // the model's list.
    EXPECT_EQ(model.configuredSchedules(), stored);
}

TEST(SchedulerModel, AnEditOfAJobThatChangedMeanwhileWritesNothing) {
    TempRoot root;
    const NorvaneScheduleItem original = job("alice", 2, today(9, 0));
    ASSERT_TRUE(SchedulesArchive::write({original}));
    ASSERT_TRUE(SchedulesArchive::update([](QList<NorvaneScheduleItem>& items) {
        // One differing value is enough: the stored job no longer equals the original that the
        // edit starts from.
        items[0].setStatus(1);
        return true;
    }));
    // Aged after the last wanted write, so a later time can come only from the refused edit.
    const QDateTime before = agedArchive();
    NorvaneScheduleItem changed = original;
    changed.setFrequency(4);
    QString error;
    // This model was not told to reload, so the refusal has to rest on what the archive holds now.
    EXPECT_FALSE(SchedulerModel().norvaneUpdateSchedule(changed, original, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(archiveChangedAt(), before);
    EXPECT_EQ(SchedulesArchive::read().at(0).frequency(), 2);
}

TEST(SchedulerModel, RefreshWritesOnlyWhenADestinationChanges) {
    TempRoot root;
    const QString statePath = TSLocalizedString("MultiplePCStateFilePath");
    struct Case {
        std::string name;
        QVariantMap state;
        bool written;
        QStringList destinations;
    };
    // The inner map of one login: the switch as the text "1", and the folder that becomes the
    // destination. The state file maps logins to such maps.
    const QVariantMap enabled{{"EnableMultipleMacBackupKey", "1"}, {"MultipleMacFolderName", "Laptop"}};
    const QVariantMap noFolder{{"EnableMultipleMacBackupKey", "1"}, {"MultipleMacFolderName", ""}};
    const Case cases[] = {
        {"no state file", {}, false, {"MyNorvane", "MyNorvane"}},
        {"another user's folder", {{"carol@example.com", enabled}}, false, {"MyNorvane", "MyNorvane"}},
        {"on without a folder", {{"alice@example.com", noFolder}}, false, {"MyNorvane", "MyNorvane"}},
        {"the user's folder; the running job keeps its own",
         {{"alice@example.com", enabled}, {"bob@example.com", enabled}},
         true,
         {"Laptop", "MyNorvane"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one root, so the state file of the case before must go. An empty state
        // then stands for a missing file.
        QFile::remove(statePath);
        if (!c.state.isEmpty()) {
            ASSERT_TRUE(PropertyList::write(statePath, c.state));
        }
        // The second job runs (status 1). In the last case both logins have the folder "Laptop",
        // yet only the first job moves to it and the running one keeps "MyNorvane".
        ASSERT_TRUE(SchedulesArchive::write({job("alice", 2, today(9, 0)), job("bob", 2, today(9, 0), 1)}));
        const QDateTime before = agedArchive();
        SchedulerModel model;
        // Repeated because a refresh happens over and over in use: none of the six may write when
        // no destination changes.
        for (int refresh = 0; refresh < 6; ++refresh)
            model.reloadSchedules();
        EXPECT_EQ(archiveChangedAt() != before, c.written);
        const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
        EXPECT_EQ((QStringList{stored[0].destination(), stored[1].destination()}), c.destinations);
        // Holds whether or not a refresh wrote: the model's list and the archive must not drift
        // apart.
        EXPECT_EQ(model.configuredSchedules(), stored);
    }
}

// Read as undecided, a damaged state file would send a multiple-computer account's jobs to the
// account's top folder.
TEST(SchedulerModel, AStateFileThatCannotBeReadLeavesTheDestinationsAsTheyAre) {
    TempRoot root;
    const QString statePath = TSLocalizedString("MultiplePCStateFilePath");
    for (const FileDamage& damage : propertyListDamages()) {
        SCOPED_TRACE(damage.name);
        QFile::remove(statePath);
        damage.apply(statePath);
        NorvaneScheduleItem laptop = job("alice", 2, today(9, 0));
        // Differs from the "MyNorvane" that job() sets, so a fall back to the top folder would
        // show.
        laptop.setDestination("Laptop");
        ASSERT_TRUE(SchedulesArchive::write({laptop}));
        SchedulerModel model;
        model.reloadSchedules();
        EXPECT_EQ(SchedulesArchive::read().at(0).destination(), "Laptop");
        EXPECT_EQ(model.configuredSchedules().at(0).destination(), "Laptop");
    }
}

TEST(SchedulerModel, DeletesTheGivenJobsWhereverTheyNowStand) {
    TempRoot root;
    const NorvaneScheduleItem a = job("alice", 2, today(9, 0));
    const NorvaneScheduleItem b = job("bob", 4, today(10, 0));
    const NorvaneScheduleItem c = job("carol", 0, today(11, 0));
    ASSERT_TRUE(SchedulesArchive::write({a, b, c}));
    // Another program put a job in front of them meanwhile.
    ASSERT_TRUE(SchedulesArchive::update([](QList<NorvaneScheduleItem>& items) {
        // Shifts the others by one. The positions 2 and 0, where the jobs to delete stood, now
        // hold bob and dave, so deleting by remembered position would remove the wrong two.
        items.prepend(job("dave", 1, today(8, 0)));
        return true;
    }));
    // Given in another order than stored, which must not matter because jobs are found by their
    // values.
    ASSERT_TRUE(SchedulerModel().norvaneDeleteSchedulerDeatils({c, a}));
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].username(), "dave");
    EXPECT_EQ(stored[1], b);
}

TEST(SchedulerModel, OnceJobsOfAUserMergeIntoTheLatest) {
    TempRoot root;
    struct Case {
        std::string name;
        int firstStatus;
        QList<QDateTime> expectedOnceTimes;
    };
    const Case cases[] = {
        {"two waiting once jobs become one at the later time", 0, {today(11, 0)}},
        {"nothing changes while one runs", 1, {today(10, 0), today(11, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frequency 0 marks a once job. Alice has two of them, at 10:00 and 11:00. Bob's once job
        // and alice's job of frequency 2 are there to show that neither is merged.
        ASSERT_TRUE(
            SchedulesArchive::write({job("alice", 0, today(10, 0), c.firstStatus), job("bob", 0, today(9, 0)),
                                     job("alice", 2, today(8, 0)), job("alice", 0, today(11, 0))}));
        SchedulerModel().checkExistanceOfOnceForSameUser("alice");
        QList<QDateTime> onceTimes;
        for (const NorvaneScheduleItem& item : SchedulesArchive::read())
            if (item.username() == "alice" && item.frequency() == 0)
                onceTimes.append(item.scheduleTime());
        EXPECT_EQ(onceTimes, c.expectedOnceTimes);
        // Of the four jobs two are alice's once jobs: 4 - 2 + 1 = 3 remain after a merge, and 4 -
        // 2 + 2 = 4 when one of them runs.
        EXPECT_EQ(SchedulesArchive::read().size(), 4 - 2 + c.expectedOnceTimes.size());
    }
}

TEST(SchedulerModel, AllDaysOffDeletesTheJobUnlessItRuns) {
    TempRoot root;
    for (const int status : {0, 1}) {
        SCOPED_TRACE(status);
        const NorvaneScheduleItem edited = job("alice", 2, today(9, 0), status);
        ASSERT_TRUE(SchedulesArchive::write({job("bob", 2, today(9, 0)), edited}));
        // Returns true for the waiting job, which leaves bob's alone in the archive, and false for
        // the running one, which leaves both.
        EXPECT_EQ(SchedulerModel().deleteWhenAllDaysOff(edited), status == 0);
        EXPECT_EQ(SchedulesArchive::read().size(), status == 0 ? 1 : 2);
    }
}

TEST(SchedulerModel, OddStoredJobsAreListedAndSavedBackUnchanged) {
    TempRoot root;
    // A name with path parts, a frequency none of the other jobs here use, an invalid time and,
    // below, no days at all.
    NorvaneScheduleItem noTime = job("a/../b", 17, QDateTime());
    noTime.setSelectedDaysForSchedule({});
    const QList<NorvaneScheduleItem> odd{
        job("year1", 5, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)),
        job("year9999", 4, QDateTime(QDate(9999, 12, 31), QTime(23, 59), Qt::UTC)),
        noTime,
    };
    ASSERT_TRUE(SchedulesArchive::write(odd));
    // The later comparison uses the jobs as read, not as built, so it tests the model's save and
    // not the archive's own conversion.
    const QList<NorvaneScheduleItem> asRead = SchedulesArchive::read();
    SchedulerModel model;
    model.reloadSchedules();
    EXPECT_EQ(model.configuredSchedules().size(), 3);
    // Adding a job stores the whole list again, so the three odd ones pass through the model on
    // the way.
    ASSERT_TRUE(model.norvaneaddSchedulerDetails(job("alice", 2, today(9, 0))));
    EXPECT_EQ(SchedulesArchive::read().mid(0, 3), asRead);
    NorvaneScheduleItem renamed = asRead[2];
    renamed.setEmailids("x@example.com");
    // Finding the job to replace means comparing it with the stored one, which has to work for an
    // invalid time and an empty day list too.
    EXPECT_TRUE(model.norvaneUpdateSchedule(renamed, asRead[2]));
    EXPECT_EQ(SchedulesArchive::read().at(2).emailids(), "x@example.com");
}

TEST(SchedulerModel, ALockHeldElsewhereLeavesTheArchiveWhole) {
    TempRoot root;
    const NorvaneScheduleItem original = job("alice", 2, today(9, 0));
    ASSERT_TRUE(SchedulesArchive::write({original}));
    // A second lock object in this same process is enough to keep the model out. It stays locked
    // to the end of the test.
    FileLock elsewhere(SchedulesArchive::path());
    ASSERT_EQ(elsewhere.lock(std::chrono::seconds(5)), FileLock::Result::Acquired);
    NorvaneScheduleItem changed = original;
    changed.setFrequency(4);
    QString error;
    EXPECT_FALSE(SchedulerModel().norvaneUpdateSchedule(changed, original, &error));
    EXPECT_FALSE(error.isEmpty());
    // Reading works although the lock is still held: it guards changes, not reads.
    EXPECT_EQ(SchedulesArchive::read(), QList<NorvaneScheduleItem>{original});
}
