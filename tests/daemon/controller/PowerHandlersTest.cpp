/*
 * Calls the controller's sleep, wake and shutdown handlers directly, with the clock held at 23:30
 * on 10 March 2026, and checks the state and log lines they leave. The sleep tests first write a
 * schedule archive, then read back the planned wake time, the wake-up flag and the daemon trace.
 * The shutdown tests write preferences and look for the same line in three logs. Trace lines are
 * buffered, so they have to be flushed before the file is read.
 */
#include "Clock.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QFile>

#include <gtest/gtest.h>

// The controller here has no power-events object (as before start-up), so no wake-up is ever
// armed and no power-off ever asked of the real machine: a wake request fails, and the handlers'
// bookkeeping is what is checked.
namespace {

const QDateTime fixedNow(QDate(2026, 3, 10), QTime(23, 30));
const QString shutdownLine =
    QStringLiteral("You have selected full power shutdown option, now Mac is shutting down.");

// Status 1 marks a job as running and sends the sleep handler down its FW1 branch; in the tests
// below 0, 2 and 3 all lead to FW2.
NorvaneScheduleItem job(const QDateTime& time, int status = 0) {
    NorvaneScheduleItem item;
    item.setScheduleTime(time);
    item.setStatus(status);
    return item;
}

// Sets an environment variable for the life of a test fixture's members declared after it, so
// that the controller's destructor still sees it.
struct ScopedVariable {
    // Only the pointer is kept, so the name has to outlive the object; a string literal does.
    ScopedVariable(const char* name, const QByteArray& value) : name(name) { qputenv(name, value); }
    ~ScopedVariable() { qunsetenv(name); }
    const char* name;
};

// A file that cannot be opened reads as empty text, so a check that a line is absent also passes
// when the log was never written.
QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class PowerHandlersTest : public testing::Test {
protected:
    void SetUp() override {
        Clock::setFixedNow(fixedNow);
        // The tests rely on this: with a power-events object the handlers below could reach the
        // real machine, so a test stops here if there is one.
        ASSERT_EQ(controller.power().powerEvents(), nullptr);
    }
    void TearDown() override {
        // Lines still buffered belong to this test's trace file, not to the next test's.
        TSBackupProgressLogger::progressLogger().logDaemonTrace(QString(""), true);
        Clock::setFixedNow(QDateTime());
    }

    void writePreferences(const QVariantMap& preferences) {
        ASSERT_TRUE(PropertyList::write(
            controller.pathForApplicationFile(NorvaneDaemonController::kApplicationPreferenceFile),
            preferences));
    }
    static QString daemonTrace() {
        // Empty text with true as the second argument writes out the buffered lines; without it
        // the file could lack what the handler has just logged.
        TSBackupProgressLogger::progressLogger().logDaemonTrace(QString(""), true);
        return fileText(TSLocalizedString("DaemonTraceFilePath"));
    }

    TempRoot root;
    ScopedVariable consoleUser{"NORVANE_CONSOLE_USER", "anna"};
    NorvaneDaemonController controller;
};

TEST_F(PowerHandlersTest, SleepDuringAScheduledRunWakesFortySecondsLaterWhateverTheJobTimes) {
    // The second job has status 1, which counts as a run under way, so neither job time matters:
    // the wake-up is planned for 23:30:40. The flag is set beforehand to show that the handler
    // clears it when the wake request fails, and that failure is the code 1 in the trace.
    ASSERT_TRUE(SchedulesArchive::write({job(fixedNow.addSecs(600)), job(fixedNow.addSecs(-7200), 1)}));
    controller.power().mDidMachineWakeUp = true;
    controller.power().sleepEventHandler();
    EXPECT_EQ(controller.power().mNextScheduledBackup, fixedNow.addSecs(40));
    EXPECT_FALSE(controller.power().mDidMachineWakeUp);
    const QString trace = daemonTrace();
    EXPECT_TRUE(trace.contains(" : FW1 \n"));
    EXPECT_TRUE(trace.contains("Result on waking the system error code is:[1], 1"));
    EXPECT_FALSE(trace.contains("FW2"));
}

struct EarliestCase {
    const char* name;
    QList<NorvaneScheduleItem> items;
    QDateTime wake;
};

// Names the case in test listings, instead of dumping its bytes.
void PrintTo(const EarliestCase& c, std::ostream* os) {
    *os << c.name;
}

class PowerEarliestWakeTest : public PowerHandlersTest, public testing::WithParamInterface<EarliestCase> {};

// The wake time is the smallest valid job time, whether or not it has passed. For FutureTimes that
// is one hour ahead, 00:30 on 11 March; for AllTimesPast it is the job of two days ago, not the
// one a minute ago.
TEST_P(PowerEarliestWakeTest, SleepWithoutARunWakesForTheEarliestJobTime) {
    ASSERT_TRUE(SchedulesArchive::write(GetParam().items));
    controller.power().sleepEventHandler();
    EXPECT_EQ(controller.power().mNextScheduledBackup, GetParam().wake);
    EXPECT_FALSE(controller.power().mDidMachineWakeUp);
    const QString trace = daemonTrace();
    EXPECT_TRUE(trace.contains(" : FW2 \n"));
    EXPECT_TRUE(trace.contains("Result on waking the system 222 error code is:[1], 1"));
}

// The last argument turns each case's name into part of the test's name, so names have to be
// unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, PowerEarliestWakeTest,
    testing::Values(
        EarliestCase{"FutureTimes",
                     {job(fixedNow.addDays(1)), job(fixedNow.addSecs(3600)), job(fixedNow.addDays(3))},
                     fixedNow.addSecs(3600)},
        EarliestCase{"AllTimesPast",
                     {job(fixedNow.addSecs(-60)), job(fixedNow.addDays(-2)), job(fixedNow.addSecs(-3600))},
                     fixedNow.addDays(-2)},
        EarliestCase{"AJobWithoutATimeIsPassedOver",
                     {job(QDateTime()), job(fixedNow.addSecs(900))},
                     fixedNow.addSecs(900)},
        EarliestCase{"CanceledAndCompletedJobsCountToo",
                     {job(fixedNow.addSecs(7200), 2), job(fixedNow.addSecs(300), 3)},
                     fixedNow.addSecs(300)}),
    [](const testing::TestParamInfo<EarliestCase>& info) { return std::string(info.param.name); });

TEST_F(PowerHandlersTest, TheUsersPreferenceCanForbidWakingForJobs) {
    ASSERT_TRUE(SchedulesArchive::write({job(fixedNow.addSecs(3600), 1)}));
    // When waking is forbidden the flag is still cleared, but no time is planned and no FW1 line
    // is written, although a job is running.
    writePreferences({{"SleepWakeupModeKey", false}});
    controller.power().mDidMachineWakeUp = true;
    controller.power().sleepEventHandler();
    EXPECT_FALSE(controller.power().mDidMachineWakeUp);
    EXPECT_FALSE(controller.power().mNextScheduledBackup.isValid());
    EXPECT_FALSE(daemonTrace().contains("FW1"));

    // The same controller follows the changed preference at once, so the value is looked up at
    // each sleep and not kept from an earlier one.
    writePreferences({{"SleepWakeupModeKey", true}});
    controller.power().sleepEventHandler();
    EXPECT_EQ(controller.power().mNextScheduledBackup, fixedNow.addSecs(40));
}

TEST_F(PowerHandlersTest, SleepWithAnEmptyArchiveArmsNothing) {
    controller.power().mDidMachineWakeUp = true;
    // The first call finds no archive written by the test, the second an empty one. In both cases
    // the flag keeps its value, unlike when the preference forbids waking.
    controller.power().sleepEventHandler();
    ASSERT_TRUE(SchedulesArchive::write({}));
    controller.power().sleepEventHandler();
    EXPECT_FALSE(controller.power().mNextScheduledBackup.isValid());
    EXPECT_TRUE(controller.power().mDidMachineWakeUp);
    EXPECT_FALSE(daemonTrace().contains("FW"));
}

TEST_F(PowerHandlersTest, WakingBeforeTheArmedTimeIsNotTheDaemonsWakeUp) {
    // The machine is awake two minutes before the planned time, so something else woke it: the
    // flag is cleared and the plan dropped.
    controller.power().mNextScheduledBackup = fixedNow.addSecs(120);
    controller.power().mDidMachineWakeUp = true;
    controller.power().wakeEventHandler();
    EXPECT_FALSE(controller.power().mDidMachineWakeUp);
    EXPECT_FALSE(controller.power().mNextScheduledBackup.isValid());
}

TEST_F(PowerHandlersTest, WakingAtOrAfterTheArmedTimeKeepsTheDaemonsWakeUp) {
    // The planned moment itself already counts as the daemon's wake-up, as do five seconds past
    // it. The planned time is kept here, not cleared.
    for (const QDateTime& armed : {fixedNow, fixedNow.addSecs(-5)}) {
        controller.power().mNextScheduledBackup = armed;
        controller.power().mDidMachineWakeUp = true;
        controller.power().wakeEventHandler();
        EXPECT_TRUE(controller.power().mDidMachineWakeUp);
        EXPECT_EQ(controller.power().mNextScheduledBackup, armed);
    }
}

struct ShutdownCase {
    const char* name;
    QVariantMap preferences;
    bool continuousBackupRuns;
    bool shutsDown;
};

// Names the case in test listings, instead of dumping its bytes.
void PrintTo(const ShutdownCase& c, std::ostream* os) {
    *os << c.name;
}

class PowerShutdownTest : public PowerHandlersTest, public testing::WithParamInterface<ShutdownCase> {};

TEST_P(PowerShutdownTest, TheMachineGoesDownAfterAJobOnlyWhenTheUserAskedAndNoContinuousBackupRuns) {
    const ShutdownCase& c = GetParam();
    // Empty preferences mean that no file is written at all, which has to count as not asked.
    if (!c.preferences.isEmpty())
        writePreferences(c.preferences);
    controller.mSessionFilePath = root.path("session.log");
    controller.mISCDPBackupRunning = c.continuousBackupRuns;
    // Set beforehand so that the last check shows the handler resetting it, both when it asks for
    // a shutdown and when it does not.
    controller.mIsShuttingDown = true;
    controller.power().checkForSystemShutdown();

    EXPECT_EQ(daemonTrace().contains(shutdownLine), c.shutsDown);
    EXPECT_EQ(fileText(TSLocalizedString("ScheduledBackupLog")).contains(shutdownLine), c.shutsDown);
    EXPECT_EQ(fileText(controller.mSessionFilePath).contains(shutdownLine), c.shutsDown);
    // No machine went down here (no power-off can be asked in a test), and the flag says so.
    EXPECT_FALSE(controller.mIsShuttingDown);
}

// The preference key ends in a blank. Without that blank the setting is not found and the machine
// stays on, which the last row pins down.
INSTANTIATE_TEST_SUITE_P(
    Cases, PowerShutdownTest,
    testing::Values(
        ShutdownCase{"NoPreferences", {}, false, false},
        ShutdownCase{"Asked", {{"PowerAfterScheduledJob ", true}}, false, true},
        ShutdownCase{"AskedWhileContinuousBackupRuns", {{"PowerAfterScheduledJob ", true}}, true, false},
        ShutdownCase{"NotAsked", {{"PowerAfterScheduledJob ", false}}, false, false},
        ShutdownCase{"KeyWithoutItsTrailingBlank", {{"PowerAfterScheduledJob", true}}, false, false}),
    [](const testing::TestParamInfo<ShutdownCase>& info) { return std::string(info.param.name); });

TEST_F(PowerHandlersTest, ARefusedPowerOffIsToldAfterTheShutdownLine) {
    writePreferences({{"PowerAfterScheduledJob ", true}});
    controller.mSessionFilePath = root.path("session.log");
    controller.mIsShuttingDown = true;
    controller.power().checkForSystemShutdown();
    const QString session = fileText(controller.mSessionFilePath);
    const qsizetype told = session.indexOf(shutdownLine);
    ASSERT_GE(told, 0);
    // The search starts at the shutdown line, so a refusal told earlier does not count. If there
    // is none, indexOf gives -1, which is never greater than told, and the check fails.
    EXPECT_GT(session.indexOf("could not be shut down", told), told);
    EXPECT_FALSE(controller.mIsShuttingDown);
}
