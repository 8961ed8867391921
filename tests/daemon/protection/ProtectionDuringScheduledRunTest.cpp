// Continuous protection switched on, or moved to another account, while a scheduled run is under
// way: the scheduled run keeps its account, its session file, its job and its flags, and ends as
// it would have without protection.
#include "Clock.h"
#include "ContinuousProtection.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "RunEndFixture.h"
#include "SafeArray.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

constexpr int kDaily = 2;

// The clock is pinned 300 seconds after this moment, and the end of the test expects the job one
// day after it, at 09:00 on 11 March.
const QDateTime kJobTime(QDate(2026, 3, 10), QTime(9, 0));

// What the scheduled run was started with; the continuous side must change none of it.
struct RunFields {
    QString norvaneUser;
    QString storageUser;
    QString password;
    QString userAtServer;
    QString server;
    QString session;
    QString tool;
    std::optional<NorvaneScheduleItem> job;
    // The defaulted comparison takes in every field, the password included, so a change to any one
    // of them during the run fails the test.
    bool operator==(const RunFields&) const = default;
    // Leaves out the password and shows only the schedule time of the job. Two values that print
    // alike but compare unequal therefore differ in the password or in another part of the job.
    friend void PrintTo(const RunFields& fields, std::ostream* out) {
        *out << "{" << fields.norvaneUser.toStdString() << ", " << fields.storageUser.toStdString() << ", "
             << fields.userAtServer.toStdString() << ", " << fields.server.toStdString() << ", "
             << fields.session.toStdString() << ", " << fields.tool.toStdString() << ", job "
             << (fields.job ? fields.job->scheduleTime().toString(Qt::ISODate).toStdString() : "none") << "}";
    }
};

// Copies the values, so a snapshot stays as it was while the controller goes on. The order must
// follow the declaration order in RunFields: most members are strings, and a swapped pair would
// still compile.
RunFields runFieldsOf(const NorvaneDaemonController& controller) {
    return {controller.gNorvaneUserName,     controller.guserName,       controller.gPasswordString,
            controller.gUserAtServer,        controller.gServerName,     controller.mSessionFilePath,
            controller.mTessaryExecutorPath, controller.gCurrentSchedule};
}

struct SwitchCase {
    std::string name;
    friend void PrintTo(const SwitchCase& testCase, std::ostream* out) { *out << testCase.name; }
    // The account protection watched before the run; none when it is switched on during the run.
    QString earlierUser;
};

class ProtectionDuringScheduledRun : public RunEndFixture, public ::testing::WithParamInterface<SwitchCase> {
protected:
    // The time is set through static functions and outlives a test object, so the destructor
    // passes a null time to undo the pinning before the next test.
    ProtectionDuringScheduledRun() { Clock::setFixedNow(kJobTime.addSecs(300)); }
    ~ProtectionDuringScheduledRun() override { Clock::setFixedNow(QDateTime()); }

    // Protection on for an Orka account over one folder of the root, as the application saves it,
    // taken up by the daemon's next tick.
    QString protect(const QString& user) {
        const QString folder = root.path(user + "/Documents");
        QDir().mkpath(folder);
        // This path is asked for without the user, unlike the settings below. Protecting "carol"
        // after "bob" thus overwrites the same login details, which is what makes the second case
        // a change of account.
        PropertyList::write(
            controller->pathForApplicationFile(NorvaneDaemonController::kLastUserLoginDetailsFilePath),
            QVariantMap{{"NorvaneUsername", user},
                        {"TessaryUserName", user},
                        {"NorvanePassword", tessaryExtension::encryptedString(user + "-secret")},
                        {"UserAtServer", user + "@127.0.0.1::tessary"},
                        {"serverName", "127.0.0.1"}});
        writeSettings(NorvaneDaemonController::fillTemplate(TSLocalizedString("BackupsetPath"), {user}),
                      QVariantList{folder});
        writeSettings(controller->CDPStateFilePathForUser(user),
                      QVariantMap{{"Enabled", 1}, {"Frequency", 2}});
        writeSettings(NorvaneDaemonController::fillTemplate(TSLocalizedString("OrkaUserDetails"), {user}),
                      QVariantMap{{"user", user}});
        // Comes after all the files are written, since this call is what makes the daemon take
        // them up.
        controller->continuousProtection().initializeCDP();
        return folder;
    }
    // A failed ASSERT_TRUE returns only from this function, not from its caller, and it needs a
    // void return type. That is why the check sits here and not in protect(), which returns the
    // folder.
    static void writeSettings(const QString& path, const QVariant& contents) {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(PropertyList::write(path, contents));
    }
};

TEST_P(ProtectionDuringScheduledRun, TheScheduledRunKeepsItsAccountSessionAndJobAndEndsNormally) {
    if (!GetParam().earlierUser.isEmpty())
        protect(GetParam().earlierUser);
    // The changed job goes both into the controller and into the archive, so the two agree when
    // the run starts and `running` can serve as the expected value for either.
    NorvaneScheduleItem running = *controller->gCurrentSchedule;
    running.setFrequency(kDaily);
    running.setStatus(1);
    controller->gCurrentSchedule = running;
    ASSERT_TRUE(SchedulesArchive::write({running}));
    prepareRun(1, true);
    // Describes a run whose single file has succeeded and whose file listing is finished, to match
    // the success message expected at the end.
    controller->mRun.mTotalFileCount = controller->mRun.mSuccessCount = 1;
    controller->mRun.mFilesEnumerationComplete = true;
    // Holds the tool back so that the run is still under way while protection changes. The
    // snapshot is taken only once engine 1 runs, after the start has filled in the fields.
    toolWaitsForRelease();
    controller->processLoadSharingForEngine(controller->engineOne());
    ASSERT_TRUE(runEventsUntil([this] { return engineRuns(1); }));
    const RunFields started = runFieldsOf(*controller);

    const QString changed = protect("carol") + "/changed.txt";
    tessaryExtension::saveToFile("new", changed);
    // Queues the change by hand instead of waiting for a file system event, so the backup request
    // that follows has something to pick up.
    controller->continuousProtection().watch().filesToBackup().pushDataAtEnd(changed);
    controller->startCDPBackup();

    EXPECT_EQ(runFieldsOf(*controller), started);
    EXPECT_TRUE(controller->isRunning());
    EXPECT_TRUE(controller->isScheduleBackup());
    EXPECT_FALSE(controller->mISCDPBackupRunning);
    EXPECT_TRUE(engineRuns(1));
    EXPECT_EQ(schedulerState(), "1");
    EXPECT_EQ(SchedulesArchive::read(), QList<NorvaneScheduleItem>{running});
    EXPECT_TRUE(controller->mCDPBackupFiles.contains(changed)) << "the change waits for the run's end";

    releaseTool();
    ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning(); }));
    EXPECT_EQ(occurrences(sessionFile(), "Successfully completed backup"), 1);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isScheduleBackup());
    // Worked out from the job as it ran: the status goes from 1 back to 0, and the daily frequency
    // moves the time from 10 to 11 March. Nothing else in the entry may differ.
    NorvaneScheduleItem next = running;
    next.setStatus(0);
    next.setScheduleTime(kJobTime.addDays(1));
    EXPECT_EQ(SchedulesArchive::read(), QList<NorvaneScheduleItem>{next});
}

INSTANTIATE_TEST_SUITE_P(Switches, ProtectionDuringScheduledRun,
                         ::testing::Values(SwitchCase{"ProtectionSwitchedOn", ""},
                                           SwitchCase{"AccountChanged", "bob"}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

} // namespace
