#include "ScheduleDispatchFixture.h"

#include "EventWait.h"
#include "NorvaneProcessLib.h"
#include "TraceCapture.h"

#include <QFileInfo>
#include <QTimeZone>
#include <QTimer>

// When a stored job is dispatched, and where the jobs that are not due move on.
namespace {

// --- The due test ---

struct DueCase {
    std::string name;
    friend void PrintTo(const DueCase& testCase, std::ostream* out) { *out << testCase.name; }
    int secondsPast;
    bool missedRunsOn;
    int status;
    bool dispatched;
};

class ScheduleDueWindow : public ScheduleDispatchTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(ScheduleDueWindow, JobIsDispatchedExactlyWhenDue) {
    const DueCase& due = GetParam();
    NorvaneScheduleItem daily = job("alice", kNow.addSecs(-due.secondsPast), Daily, due.status);
    daily.setShouldStartMissedScheduleBackup(due.missedRunsOn);
    store({daily});
    acceptLogin();
    PrivateFolder::ensureParentOf(noJobsMarker("alice"));
    tessaryExtension::saveToFile("2026-03-01T10:00:00Z", noJobsMarker("alice"));
    const ino_t before = archiveInode();

    controller->readReferenceFile();

    EXPECT_EQ(controller->gCurrentSchedule.has_value(), due.dispatched);
    // Every dispatch clears the account's no-jobs reminder.
    EXPECT_EQ(QFileInfo::exists(noJobsMarker("alice")), !due.dispatched);
    if (due.secondsPast < 0 && !due.dispatched) {
        EXPECT_EQ(archiveInode(), before) << "a job still ahead is not written";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScheduleDueWindow,
                         ::testing::Values(DueCase{"FifteenMinutesFiftyNineSecondsPast", 959, false, 0, true},
                                           DueCase{"SixteenMinutesPast", 960, false, 0, false},
                                           DueCase{"SixteenMinutesPastMissedRunsOn", 960, true, 0, true},
                                           DueCase{"ThreeHoursPastMissedRunsOn", 3 * 3600, true, 0, true},
                                           DueCase{"AtItsSecond", 0, false, 0, true},
                                           DueCase{"OneSecondAhead", -1, false, 0, false},
                                           DueCase{"FiftyNineSecondsAhead", -59, false, 0, false},
                                           DueCase{"TwoMinutesAhead", -120, false, 0, false},
                                           DueCase{"TwoMinutesAheadMissedRunsOn", -120, true, 0, false},
                                           DueCase{"InProgressInItsWindow", 300, false, 1, false}),
                         caseName<DueCase>);

TEST_F(ScheduleDispatchTest, RunJobEndsWaitingForItsNextTime) {
    store({job("alice", kNow.addSecs(-300), Daily)});
    acceptLogin();

    controller->readReferenceFile();

    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    EXPECT_TRUE(sessionLog().contains("Successfully logged on to 'alice' account"));
    const std::optional<NorvaneScheduleItem> stored = storedJobOf("alice", Daily);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->scheduleTime(), at(2026, 3, 5, 10, 40));
    EXPECT_EQ(stored->status(), 0);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(controller->isScheduleBackup());
}

// --- A one-time job beside the others ---

struct OnceCase {
    std::string name;
    friend void PrintTo(const OnceCase& testCase, std::ostream* out) { *out << testCase.name; }
    int onceSecondsPast;
    bool missedRunsOn;
    // The job the check starts, and the one the next check starts.
    int firstRun;
    std::optional<int> nextRun;
    // A one-time job still ahead keeps its place and time; one that ran or was missed is gone.
    bool onceKept;
};

class ScheduleOnceJob : public ScheduleDispatchTest, public ::testing::WithParamInterface<OnceCase> {};

// Only a one-time job that is due holds the others back, and only until it has been started.
TEST_P(ScheduleOnceJob, OnlyADueOneTimeJobGoesBeforeTheOthers) {
    const OnceCase& once = GetParam();
    NorvaneScheduleItem oneTime = job("alice", kNow.addSecs(-once.onceSecondsPast), Once);
    oneTime.setShouldStartMissedScheduleBackup(once.missedRunsOn);
    const NorvaneScheduleItem daily = job("bob", kNow.addSecs(-300), Daily);
    store({daily, oneTime});
    acceptLogin();

    controller->readReferenceFile();

    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    EXPECT_EQ(controller->gCurrentSchedule->frequency(), once.firstRun);
    if (once.firstRun == Once) {
        EXPECT_EQ(storedJobOf("bob", Daily), daily) << "the daily job waits, untouched";
    }
    controller->gCurrentSchedule.reset();
    controller->readReferenceFile();
    EXPECT_EQ(controller->gCurrentSchedule ? std::optional<int>(controller->gCurrentSchedule->frequency())
                                           : std::nullopt,
              once.nextRun);
    EXPECT_FALSE(storedJobOf("bob", Daily)->scheduleTime() == daily.scheduleTime())
        << "the daily job has run by now";
    EXPECT_EQ(storedJobOf("alice", Once), once.onceKept ? std::optional(oneTime) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleOnceJob,
    ::testing::Values(OnceCase{"OnceFarAheadDailyDue", -14 * 24 * 3600, false, Daily, std::nullopt, true},
                      OnceCase{"OnceDueAndDailyDue", 60, false, Once, Daily, false},
                      OnceCase{"OnceMissedWithMissedRunsOn", 3 * 3600, true, Once, Daily, false},
                      OnceCase{"OnceMissedWithMissedRunsOff", 3 * 3600, false, Daily, std::nullopt, false}),
    caseName<OnceCase>);

// A continuous backup gives way to a due job: it is cancelled and waited for.
TEST_F(ScheduleDispatchTest, DueJobStopsContinuousBackupFirst) {
    store({job("alice", kNow.addSecs(-60), Daily)});
    acceptLogin();
    controller->mISCDPBackupRunning = true;
    QTimer::singleShot(200, controller.get(), [this] { controller->mISCDPBackupRunning = false; });

    controller->readReferenceFile();

    EXPECT_TRUE(sessionLog().contains(
        "Continuous Backup operation is canceled due the occurence of schedule job----"));
    EXPECT_TRUE(controller->gCurrentSchedule.has_value());
}

// A continuous run whose engine does not give way within the wait keeps the engines: the due job
// does not start beside it and ends as a refused job does, leaving nothing marked as running.
TEST_F(ScheduleDispatchTest, DueJobBesideAContinuousRunThatDoesNotStopEndsAsRefused) {
    store({job("alice", kNow.addSecs(-60), Daily)});
    acceptLogin();
    // An engine that lets the polite stop pass, once it has said so; the kill a few seconds later
    // ends it.
    const QString stubborn = root.path("bin/stubborn-engine");
    const QString ignoring = root.path("engine-ignores-the-stop");
    tessaryExtension::saveToFile("#!/bin/sh\ntrap '' TERM\n: > '" + ignoring + "'\nexec sleep 30\n",
                                 stubborn);
    QFile::setPermissions(stubborn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    controller->createEngines();
    NorvaneProcessLib* engine = controller->engineOne();
    engine->setArguments({stubborn});
    engine->startProcess();
    ASSERT_TRUE(EventWait::until([&] { return engine->isRunning() && QFileInfo::exists(ignoring); }));
    controller->mIsRunning = controller->mIsBackupRunning = controller->mISCDPBackupRunning = true;
    // The 21 waits of three seconds take milliseconds.
    controller->mRunWaitScale = 0.001;

    controller->readReferenceFile();

    ASSERT_TRUE(engine->isRunning()) << "the continuous run was still under way";
    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(controller->isScheduleBackup());
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_TRUE(sessionLog().contains(
        "Unable to perform the Backup operation, Reason : another backup operation is still in progress."));
    const NorvaneScheduleItem next = job("alice", at(2026, 3, 5, 10, 44), Daily);
    EXPECT_EQ(storedJobOf("alice", Daily), next);

    // The continuous run's own end, once its engine is killed, leaves the job as it is.
    ASSERT_TRUE(EventWait::until([this] { return !controller->isBackupRunning(); }));
    EXPECT_EQ(storedJobOf("alice", Daily), next);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isRunning());
}

// --- Jobs that are not due move on ---

struct MoveCase {
    std::string name;
    friend void PrintTo(const MoveCase& testCase, std::ostream* out) { *out << testCase.name; }
    int frequency;
    QList<int> days;
    QDateTime time;
    QDateTime now;
    std::optional<QDateTime> moved;
};

class ScheduleMoveOn : public ScheduleDispatchTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ScheduleMoveOn, PassedJobGetsItsNextTime) {
    const MoveCase& move = GetParam();
    Clock::setFixedNow(move.now);
    NorvaneScheduleItem item = job("alice", move.time, move.frequency);
    item.setSelectedDaysForSchedule(move.days);
    store({item});

    controller->readReferenceFile();

    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    EXPECT_FALSE(controller->gCurrentSchedule.has_value());
    if (!move.moved) {
        EXPECT_TRUE(stored.isEmpty());
        return;
    }
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].scheduleTime(), *move.moved);
    EXPECT_EQ(stored[0].status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frequencies, ScheduleMoveOn,
    ::testing::Values(
        MoveCase{"DailyCheckedAfterItsTimeOfDay",
                 Daily,
                 {},
                 at(2026, 3, 3, 9, 0),
                 at(2026, 3, 4, 14, 0),
                 at(2026, 3, 5, 9, 0)},
        MoveCase{"DailyCheckedBeforeItsTimeOfDay",
                 Daily,
                 {},
                 at(2026, 3, 3, 9, 0),
                 at(2026, 3, 4, 8, 0),
                 at(2026, 3, 4, 9, 0)},
        MoveCase{"HourlyGoesToTheCurrentHour",
                 Hourly,
                 {},
                 at(2026, 3, 4, 9, 20),
                 at(2026, 3, 4, 10, 45),
                 at(2026, 3, 4, 10, 20)},
        MoveCase{"WeeklyCheckedAfterItsTimeOfDay",
                 Weekly,
                 {},
                 at(2026, 2, 25, 10, 0),
                 at(2026, 3, 4, 12, 0),
                 at(2026, 3, 11, 10, 0)},
        MoveCase{"WeeklyCheckedBeforeItsTimeOfDay",
                 Weekly,
                 {},
                 at(2026, 2, 25, 10, 0),
                 at(2026, 3, 4, 8, 0),
                 at(2026, 3, 4, 10, 0)},
        MoveCase{"MonthlyFromTheEndOfAMonth",
                 Monthly,
                 {},
                 at(2026, 1, 31, 10, 0),
                 at(2026, 2, 27, 12, 0),
                 at(2026, 3, 27, 10, 0)},
        MoveCase{"MonthlyFromThe31stIntoAThirtyDayMonth",
                 Monthly,
                 {},
                 at(2026, 3, 31, 10, 0),
                 at(2026, 5, 31, 12, 0),
                 at(2026, 7, 1, 10, 0)},
        MoveCase{"SelectedDaysMondayAndWednesday",
                 SelectedDays,
                 {1, 3},
                 at(2026, 3, 2, 10, 0),
                 at(2026, 3, 3, 11, 0),
                 at(2026, 3, 4, 10, 0)},
        MoveCase{"OnceIsRemoved", Once, {}, at(2026, 3, 3, 9, 0), at(2026, 3, 4, 14, 0), std::nullopt},
        MoveCase{"NoRepeatKeepsItsTime",
                 NoRepeat,
                 {},
                 at(2026, 3, 3, 9, 0),
                 at(2026, 3, 4, 14, 0),
                 at(2026, 3, 3, 9, 0)}),
    caseName<MoveCase>);

TEST_F(ScheduleDispatchTest, ADamagedArchiveIsSaidOnceAcrossChecks) {
    store({job("alice", at(2026, 3, 5, 9, 0), Daily)});
    QFile archive(SchedulesArchive::path());
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    archive.resize(archive.size() / 2);
    archive.close();
    TraceCapture trace;

    for (int check = 0; check < 3; ++check)
        controller->readReferenceFile();

    EXPECT_EQ(trace.lines().filter("Schedules archive damaged").size(), 1);
}

// A job's time of day that the change to summer time skips is taken as the moment right after
// the skip, not as no time at all.
TEST_F(ScheduleDispatchTest, DailyTimeSkippedByTheClockChangeBecomesTheTimeAfterTheSkip) {
    struct BerlinTime {
        BerlinTime() { use("Europe/Berlin"); }
        ~BerlinTime() { use("UTC"); }
        static void use(const char* zone) {
            qputenv("TZ", zone);
            tzset();
        }
    } zone;
    Clock::setFixedNow(at(2026, 3, 29, 1, 0));
    store({job("alice", at(2026, 3, 28, 2, 30), Daily)});

    controller->readReferenceFile();

    const std::optional<NorvaneScheduleItem> moved = storedJobOf("alice", Daily);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->scheduleTime(), QDateTime(QDate(2026, 3, 29), QTime(1, 30), QTimeZone::utc()));
}

// The hourly job set to the current hour stays in the past until the hour turns: the archive is
// written when the time changes, not on every check in between.
TEST_F(ScheduleDispatchTest, HourlyJobInThePastIsWrittenOnlyWhenItsTimeChanges) {
    Clock::setFixedNow(at(2026, 3, 4, 10, 45));
    store({job("alice", at(2026, 3, 4, 9, 20), Hourly)});
    acceptLogin();
    controller->readReferenceFile();
    EXPECT_EQ(storedJobOf("alice", Hourly)->scheduleTime(), at(2026, 3, 4, 10, 20));
    const ino_t written = archiveInode();

    Clock::setFixedNow(at(2026, 3, 4, 10, 45, 5));
    controller->readReferenceFile();
    Clock::setFixedNow(at(2026, 3, 4, 10, 59, 55));
    controller->readReferenceFile();
    EXPECT_EQ(archiveInode(), written);

    Clock::setFixedNow(at(2026, 3, 4, 11, 0, 0));
    controller->readReferenceFile();
    EXPECT_EQ(storedJobOf("alice", Hourly)->scheduleTime(), at(2026, 3, 4, 11, 20));
    EXPECT_FALSE(controller->gCurrentSchedule.has_value());

    Clock::setFixedNow(at(2026, 3, 4, 11, 25, 0));
    controller->readReferenceFile();
    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    EXPECT_EQ(controller->gCurrentSchedule->scheduleTime(), at(2026, 3, 4, 11, 20));
}

// A daily job moved to today's time of day before it was due runs then, and afterwards gets the
// next day at that time.
TEST_F(ScheduleDispatchTest, DailyJobMovedWithinTheDayRunsAndGetsTheNextDay) {
    Clock::setFixedNow(at(2026, 3, 4, 8, 0));
    store({job("alice", at(2026, 3, 3, 9, 0), Daily)});
    acceptLogin();
    controller->readReferenceFile();
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 4, 9, 0));

    Clock::setFixedNow(at(2026, 3, 4, 9, 2));
    controller->readReferenceFile();

    ASSERT_TRUE(controller->gCurrentSchedule.has_value());
    EXPECT_EQ(storedJobOf("alice", Daily)->scheduleTime(), at(2026, 3, 5, 9, 0));
    EXPECT_EQ(storedJobOf("alice", Daily)->status(), 0);
}

} // namespace
