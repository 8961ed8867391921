/*
 * Checks what the controller does to stored schedules when a job ends and when the daemon starts,
 * and which times it works out for its callers. A test fixes the clock where the result hangs on
 * it, writes jobs to the archive, sets the controller's own fields directly and then calls one of
 * its methods. The outcome is read back from the archive, the state files or the session log, not
 * from the job objects the test built. The order matters: the clock and the archive have to be in
 * place before the call under test.
 */
#include "ScheduleDispatchFixture.h"

#include <QFileInfo>

// The end of a job, the start-up pass and the times the other parts ask for.
namespace {

// --- End-of-job settings ---

struct EndCase {
    std::string name;
    // GoogleTest finds this by argument lookup, so a failing case is reported by its name instead
    // of as raw bytes.
    friend void PrintTo(const EndCase& testCase, std::ostream* out) { *out << testCase.name; }
    int frequency;
    QList<int> days;
    // The time the job was due, which the next time is derived from; ended below is when the run
    // finished and serves as the current time.
    QDateTime time;
    bool canceled;
    QDateTime ended;
    // An empty value means the job is expected to be gone from the archive after its run.
    std::optional<QDateTime> next;
};

class ScheduleEndOfJob : public ScheduleDispatchTest, public ::testing::WithParamInterface<EndCase> {};

// One job finishes among three neighbours. It must either move to its next time with status 0 or
// disappear, and the neighbours must come through unchanged and in the same order.
TEST_P(ScheduleEndOfJob, RunJobGetsItsNextTimeOrLeaves) {
    const EndCase& end = GetParam();
    Clock::setFixedNow(end.ended);
    NorvaneScheduleItem ran = job("alice", end.time, end.frequency, 1);
    ran.setSelectedDaysForSchedule(end.days);
    // The neighbours are near misses: the same user with another frequency, and another user with
    // the very same due time. Matching on user or on time alone would change one of them.
    const QList<NorvaneScheduleItem> others{job("alice", end.ended.addDays(3), Once),
                                            job("bob", end.time.addSecs(600), NoRepeat),
                                            job("bob", end.time, Daily)};
    // The finished job sits at index 1, not at an end, so the comparison below also catches a job
    // that is removed and appended again instead of being updated in place.
    store(QList<NorvaneScheduleItem>{others[0], ran, others[1], others[2]});
    const QString logoutState = controller->pathForApplicationFile(NorvaneDaemonController::kLogoutStatePath);
    PropertyList::write(logoutState, QVariantList{QVariantMap{{"UserName", HostPaths::userName()},
                                                              {"BackupProgressState", true}}});
    controller->mIsBackupCancel = end.canceled;
    // Marks a scheduled run as under way. Without it postScheduleSettings leaves the archive
    // alone, as EndOfJobSettingsWaitForAJob shows.
    controller->mISScheduleBackup = true;

    controller->postScheduleSettings();

    QList<NorvaneScheduleItem> expected = others;
    if (end.next) {
        // The expected job is the finished one with nothing but its time and status changed, so a
        // lost weekday list or user would show as a difference.
        ran.setScheduleTime(*end.next);
        ran.setStatus(0);
        expected.insert(1, ran);
    }
    EXPECT_EQ(SchedulesArchive::read(), expected);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isScheduleBackup());
    EXPECT_FALSE(
        PropertyList::read(logoutState).toList().value(0).toMap().value("BackupProgressState").toBool());
}

// An hourly job takes the hour after the one it ended in and keeps its own minute: due 10:20 and
// ended 10:50 gives 11:20, while ended 12:05 gives 13:20 and not 12:20. With selected days {1, 3},
// a run on Monday 2 March leads to Wednesday 4 March. Cancelling does not alter the outcome: the
// daily job still moves to the next day and the NoRepeat job still leaves.
INSTANTIATE_TEST_SUITE_P(
    Frequencies, ScheduleEndOfJob,
    ::testing::Values(
        EndCase{"Daily", Daily, {}, at(2026, 3, 4, 9, 0), false, at(2026, 3, 4, 9, 40), at(2026, 3, 5, 9, 0)},
        EndCase{"DailyCanceled",
                Daily,
                {},
                at(2026, 3, 4, 9, 0),
                true,
                at(2026, 3, 4, 9, 40),
                at(2026, 3, 5, 9, 0)},
        EndCase{"HourlyEndingHoursLater",
                Hourly,
                {},
                at(2026, 3, 4, 10, 20),
                false,
                at(2026, 3, 4, 12, 5),
                at(2026, 3, 4, 13, 20)},
        EndCase{"HourlyEndingWithinTheHour",
                Hourly,
                {},
                at(2026, 3, 4, 10, 20),
                false,
                at(2026, 3, 4, 10, 50),
                at(2026, 3, 4, 11, 20)},
        EndCase{
            "Weekly", Weekly, {}, at(2026, 3, 4, 9, 0), false, at(2026, 3, 4, 11, 0), at(2026, 3, 11, 9, 0)},
        // The month is moved by its parts, as the calendar the schedules come from does: 31 February
        // is 3 March.
        EndCase{"MonthlyFromTheLastDay",
                Monthly,
                {},
                at(2026, 1, 31, 9, 0),
                false,
                at(2026, 1, 31, 11, 0),
                at(2026, 3, 3, 9, 0)},
        EndCase{"SelectedDays",
                SelectedDays,
                {1, 3},
                at(2026, 3, 2, 10, 0),
                false,
                at(2026, 3, 2, 11, 0),
                at(2026, 3, 4, 10, 0)},
        EndCase{"OnceCompleted", Once, {}, at(2026, 3, 4, 9, 0), false, at(2026, 3, 4, 9, 40), std::nullopt},
        EndCase{"NoRepeatCanceled",
                NoRepeat,
                {},
                at(2026, 3, 4, 9, 0),
                true,
                at(2026, 3, 4, 9, 40),
                std::nullopt},
        EndCase{"NoRepeatCompleted",
                NoRepeat,
                {},
                at(2026, 3, 4, 9, 0),
                false,
                at(2026, 3, 4, 9, 40),
                std::nullopt}),
    caseName<EndCase>);

// The stored job has status 1, but mISScheduleBackup is not set here, so the call has no finished
// job to settle and must write neither the archive nor the scheduler state.
TEST_F(ScheduleDispatchTest, EndOfJobSettingsWaitForAJob) {
    store({job("alice", at(2026, 3, 4, 9, 0), Daily, 1)});
    // An unchanged inode shows that the file was not replaced, which equal contents alone could
    // not show.
    const ino_t before = archiveInode();

    controller->postScheduleSettings();

    EXPECT_EQ(archiveInode(), before);
    EXPECT_EQ(storedJobOf("alice", Daily)->status(), 1);
    EXPECT_FALSE(
        QFileInfo::exists(controller->pathForApplicationFile(NorvaneDaemonController::kSchedulerState)));
}

// The passed-time note is kept by the controller, not by the job: a note left by one job's move
// must not give another job that job's time of day.
TEST_F(ScheduleDispatchTest, PassedTimeNoteOfAnotherJobIsNotApplied) {
    Clock::setFixedNow(at(2026, 3, 4, 10, 30));
    store({job("alice", at(2026, 3, 4, 10, 0), Weekly, 1)});
    // A leftover note with 08:15 as its time of day. If it were applied to this job, the next run
    // would land on 08:15 instead of 10:00.
    controller->isScheduleTimePassed = true;
    controller->oldScheduleTime = at(2026, 3, 3, 8, 15);
    controller->mISScheduleBackup = true;

    controller->postScheduleSettings();

    // One week after 4 March at the job's own 10:00.
    EXPECT_EQ(storedJobOf("alice", Weekly)->scheduleTime(), at(2026, 3, 11, 10, 0));
    // The note is cleared even though it was not used, so it cannot reach a later job either.
    EXPECT_FALSE(controller->isScheduleTimePassed);
}

// --- Start-up ---

TEST_F(ScheduleDispatchTest, StartUpResumesInterruptedJobsAndDropsPastOneTimeJobs) {
    const NorvaneScheduleItem aheadOnce = job("alice", kNow.addDays(2), Once);
    const NorvaneScheduleItem pastDaily = job("bob", kNow.addDays(-3), Daily);
    const NorvaneScheduleItem pastCanceledOnce = job("bob", kNow.addDays(-1), Once, 2);
    // Seven jobs go in and five are expected back. Status 1 and 2 are the interrupted ones and
    // return to status 0. The past one-time jobs with status 3 and 0 are dropped, the past one
    // with status 2 is kept for a re-run, and the past daily job stays with its old time.
    store({job("alice", at(2026, 3, 4, 10, 0), Daily, 1), job("alice", kNow.addDays(-1), Once, 3), aheadOnce,
           job("bob", at(2026, 3, 4, 9, 30), Hourly, 2), pastDaily, job("carol", kNow.addDays(-5), Once, 0),
           pastCanceledOnce});

    controller->resettingOldSchedules();
    controller->configureScheduledItems();

    // The interrupted jobs keep the times the user gave them.
    NorvaneScheduleItem resumedDaily = job("alice", at(2026, 3, 4, 10, 0), Daily);
    NorvaneScheduleItem resumedHourly = job("bob", at(2026, 3, 4, 9, 30), Hourly);
    NorvaneScheduleItem resumedOnce = pastCanceledOnce;
    resumedOnce.setStatus(0);
    EXPECT_EQ(SchedulesArchive::read(),
              (QList<NorvaneScheduleItem>{resumedDaily, aheadOnce, resumedHourly, pastDaily, resumedOnce}));

    // The resumed one-time job gets its one chance: at the next start it is a past one-time job.
    controller->configureScheduledItems();
    // After the first pass that one-time job has status 0 and a past time, which is the same state
    // carol's dropped job was in, so the second pass removes it.
    EXPECT_EQ(SchedulesArchive::read(),
              (QList<NorvaneScheduleItem>{resumedDaily, aheadOnce, resumedHourly, pastDaily}));
    const ino_t settled = archiveInode();
    controller->configureScheduledItems();
    EXPECT_EQ(archiveInode(), settled) << "nothing left to change, nothing written";
}

// A restart in the middle of a daily job's run: the re-run waits a little after the job's time,
// says when it really started, and the job's next time is the user's time of day.
TEST_F(ScheduleDispatchTest, RerunAfterRestartKeepsTheJobsTime) {
    // The job was due at 10:00 and the restart comes at 10:01. A dispatch at once must not start
    // it, but one at 10:02:30 must, so the delay has to end between these two moments.
    Clock::setFixedNow(at(2026, 3, 4, 10, 1));
    store({job("alice", at(2026, 3, 4, 10, 0), Daily, 1)});
    acceptLogin();
    controller->configureScheduledItems();

    controller->readReferenceFile();
    EXPECT_FALSE(controller->gCurrentSchedule.has_value()) << "the restart delays the re-run";
    // The optional is dereferenced on the next line, so a missing job has to end the test here.
    ASSERT_TRUE(storedJobOf("alice", Daily).has_value());
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 4, 10, 0));

    Clock::setFixedNow(at(2026, 3, 4, 10, 2, 30));
    controller->readReferenceFile();
    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    EXPECT_TRUE(sessionLog().contains(
        "The backup service was restarted while this job ran: it started again at 2026-03-04 10:02:30"))
        << sessionLog().toStdString();
    ASSERT_TRUE(storedJobOf("alice", Daily).has_value());
    // When the call returns, the run is the current schedule and the stored job already carries
    // tomorrow's time and status 0.
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 5, 10, 0));
    EXPECT_EQ(storedJobOf("alice", Daily)->status(), 0);
}

// Weekdays count from 0 for Sunday to 6 for Saturday. A weekly job due on Wednesday 4 March
// becomes a selected-days job with {3}. A selected-days job without a list gets Monday to Friday,
// even though its own date is a Saturday. A job that already has a list is left as it is, although
// its date, a Friday, is not in that list.
TEST_F(ScheduleDispatchTest, StartUpBringsWeeklyJobsToTheWeekdayForm) {
    NorvaneScheduleItem listed = job("bob", at(2026, 3, 6, 7, 0), SelectedDays);
    listed.setSelectedDaysForSchedule({0, 6});
    store({job("alice", at(2026, 3, 4, 18, 0), Weekly), job("alice", at(2026, 3, 7, 8, 0), SelectedDays),
           listed});

    controller->resettingOldSchedules();

    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    // The elements are read by index below, so a wrong count has to stop the test first.
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].frequency(), SelectedDays);
    EXPECT_EQ(stored[0].selectedDaysForSchedule(), (QList<int>{3}));
    EXPECT_EQ(stored[1].selectedDaysForSchedule(), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(stored[2], listed);
}

// --- Times for the other parts ---

TEST_F(ScheduleDispatchTest, NextDateOnTheSelectedWeekdays) {
    struct Case {
        QList<int> days;
        QDateTime time;
        QDateTime now;
        QDateTime next;
    };
    // The second and third rows differ in the date: on the job's own Monday at 09:00 the answer
    // skips to Wednesday, but a week later at 09:00 the same day's 10:00 is taken. In the {3} row
    // the time is 30 seconds past and still counts, being in the current minute. {6, 0} gives
    // Saturday 7 March, before Sunday. An empty list gives the job's time of day one week from
    // today.
    const Case cases[] = {
        // Monday 10:00 computed on Tuesday 11:00, and on Monday 09:00 (less than a day ahead).
        {{1, 3}, at(2026, 3, 2, 10, 0), at(2026, 3, 3, 11, 0), at(2026, 3, 4, 10, 0)},
        {{1, 3}, at(2026, 3, 2, 10, 0), at(2026, 3, 2, 9, 0), at(2026, 3, 4, 10, 0)},
        {{1, 3}, at(2026, 3, 2, 10, 0), at(2026, 3, 9, 9, 0), at(2026, 3, 9, 10, 0)},
        {{0}, at(2026, 3, 2, 10, 0), at(2026, 3, 4, 12, 0), at(2026, 3, 8, 10, 0)},
        {{6, 0}, at(2026, 3, 2, 10, 0), at(2026, 3, 4, 12, 0), at(2026, 3, 7, 10, 0)},
        {{3}, at(2026, 3, 2, 10, 0), at(2026, 3, 4, 10, 0, 30), at(2026, 3, 4, 10, 0)},
        {{}, at(2026, 3, 2, 10, 0), at(2026, 3, 4, 12, 0), at(2026, 3, 11, 10, 0)},
    };
    for (const Case& c : cases) {
        Clock::setFixedNow(c.now);
        NorvaneScheduleItem item = job("alice", c.time, SelectedDays);
        item.setSelectedDaysForSchedule(c.days);
        EXPECT_EQ(controller->nextScheduleDateForSelectedDays(item), c.next)
            << c.now.toString().toStdString();
    }
    // A job without a valid time has no time of day to project, so the result is an invalid date.
    EXPECT_FALSE(
        controller->nextScheduleDateForSelectedDays(job("alice", QDateTime(), SelectedDays)).isValid());
}

// An empty archive and one holding just a Once job both give no result, since one-time jobs are
// passed over here even when they are the nearest.
TEST_F(ScheduleDispatchTest, NextScheduledItemIsTheNearestRepeatingJob) {
    EXPECT_FALSE(controller->nextScheduledItem().has_value());
    store({job("alice", kNow.addSecs(300), Once)});
    EXPECT_FALSE(controller->nextScheduledItem().has_value());

    // The hourly job is 1820 seconds ahead and carol's 1840, so they are close enough to show that
    // the nearer one is picked.
    const NorvaneScheduleItem hourly = job("bob", kNow.addSecs(30 * 60 + 20), Hourly);
    store({job("alice", kNow.addSecs(300), Once), job("alice", kNow.addSecs(7200), Daily), hourly,
           job("carol", kNow.addSecs(30 * 60 + 40), SelectedDays),
           job("dave", kNow.addSecs(-600), NoRepeat)});
    // A NoRepeat job counts here although it is 600 seconds overdue, and it comes before the jobs
    // that are still ahead.
    EXPECT_EQ(controller->nextScheduledItem(), job("dave", kNow.addSecs(-600), NoRepeat));

    store({job("alice", kNow.addSecs(300), Once), job("alice", kNow.addSecs(7200), Daily), hourly,
           job("carol", kNow.addSecs(30 * 60 + 40), SelectedDays)});
    EXPECT_EQ(controller->nextScheduledItem(), hourly);
}

// The calendar minute decides, not the distance: at 10:45:30 a time of 10:45:59 matches, while
// 10:46:00, one second later, does not. The date has to agree too.
TEST_F(ScheduleDispatchTest, SystemDateEqualsScheduledDateToTheMinute) {
    Clock::setFixedNow(at(2026, 3, 4, 10, 45, 30));
    EXPECT_TRUE(controller->isSystemDateEqualToScheduledDate(at(2026, 3, 4, 10, 45, 0)));
    EXPECT_TRUE(controller->isSystemDateEqualToScheduledDate(at(2026, 3, 4, 10, 45, 59)));
    EXPECT_FALSE(controller->isSystemDateEqualToScheduledDate(at(2026, 3, 4, 10, 46, 0)));
    EXPECT_FALSE(controller->isSystemDateEqualToScheduledDate(at(2026, 3, 5, 10, 45, 0)));
}

} // namespace
