/*
 * Checks the schedule's smaller services, which work through files: a marker per account for the
 * no-jobs reminder, a marker file that turns on the question before a job, a plan file per account
 * and the schedules archive. The tests put those files in place, call the controller and then look
 * at the files, the log or the controller's flag. Several of them call the same method repeatedly,
 * because the result depends on what an earlier call left behind.
 */
#include "ScheduleDispatchFixture.h"

#include "RecordingWindows.h"

#include <QFileInfo>

#include <utility>

// The small services of the schedule: the no-jobs reminder, skipping, business plans and removal.
namespace {

TEST_F(ScheduleDispatchTest, AccountWithoutJobsIsRemindedOnceItsThresholdHasPassed) {
    // A preference of 0 falls back to 7 days, while 3 is used as it stands.
    struct Case {
        int preference;
        int days;
    };
    for (const Case c : {Case{0, 7}, Case{3, 3}}) {
        Clock::setFixedNow(kNow);
        PropertyList::write(
            controller->pathForApplicationFile(NorvaneDaemonController::kApplicationPreferenceFile),
            QVariantMap{{"bob", QVariantMap{{"BackupFailTextFieldValue", c.preference}}}});
        const QList<NorvaneScheduleItem> jobs{job("alice", kNow.addDays(1), Daily)};
        // Three accounts: alice has a job, bob has none, and the last name would lead out of the
        // application folder if it were used as a path, so no marker may appear there.
        setLoggedInAccounts("alice\nbob\n../outside\n");

        // The first call starts bob's wait by creating his marker. The later calls measure from
        // then.
        controller->checkForNoScheduledJobs(jobs);
        EXPECT_FALSE(QFileInfo::exists(noJobsMarker("alice")));
        ASSERT_TRUE(QFileInfo::exists(noJobsMarker("bob")));
        EXPECT_FALSE(QFileInfo::exists(
            controller->pathForApplicationFile(NorvaneDaemonController::kApplicationRootFolderPath) +
            "/../outside/NoScheduledJobs.txt"));

        // One second short of the threshold the marker has to stay; at exactly the threshold below
        // it goes and the reminder is logged. Its removal also lets the next case start afresh.
        Clock::setFixedNow(kNow.addDays(c.days).addSecs(-1));
        controller->checkForNoScheduledJobs(jobs);
        EXPECT_TRUE(QFileInfo::exists(noJobsMarker("bob")));

        Clock::setFixedNow(kNow.addDays(c.days));
        controller->checkForNoScheduledJobs(jobs);
        EXPECT_FALSE(QFileInfo::exists(noJobsMarker("bob")));
        EXPECT_TRUE(sessionLog().contains(
            QString("No scheduled backup job(s) for the account 'bob' in the last %1 day(s).").arg(c.days)));
    }
}

TEST_F(ScheduleDispatchTest, WithoutTheMarkerFileNoJobIsSkipped) {
    ASSERT_FALSE(QFileInfo::exists(TSLocalizedString("MagicFile")));
    EXPECT_FALSE(controller->shouldSkipBackupforUser("alice"));
}

// With the marker file the user is asked; a No skips the job, and without anyone to ask it goes
// ahead.
TEST_F(ScheduleDispatchTest, WithTheMarkerFileTheUsersAnswerDecides) {
    PrivateFolder::ensureParentOf(TSLocalizedString("MagicFile"));
    ASSERT_TRUE(tessaryExtension::saveToFile("", TSLocalizedString("MagicFile")));
    // No windows have been set by this test yet, so there is nobody to ask and the job is not
    // skipped.
    EXPECT_FALSE(controller->shouldSkipBackupforUser("alice"));
    auto recording = std::make_unique<RecordingWindows>();
    // The reference is taken before the move, because ownership passes to the controller while the
    // test still sets answers and reads the questions.
    RecordingWindows& windows = *recording;
    controller->setWindows(std::move(recording));
    for (const bool yes : {true, false}) {
        windows.answer = yes;
        EXPECT_EQ(controller->shouldSkipBackupforUser("alice"), !yes);
    }
    // Exactly two equal questions, one for each answer; the call made before the windows were set
    // left no trace here.
    EXPECT_EQ(windows.questions,
              QStringList(2, "Would you like to proceed with the schedule backup for the user - 'alice'?"));
}

TEST_F(ScheduleDispatchTest, BusinessAccountIsReadFromItsPlanFile) {
    const auto writePlan = [](const QString& user, const QString& text) {
        const QString path = HostPaths::mapMacPath(
            QString("/Library/Application Support/NorvaneforMac/%1/.plan.txt").arg(user));
        PrivateFolder::ensureParentOf(path);
        tessaryExtension::saveToFile(text, path);
    };
    writePlan("alice", "Business");
    writePlan("bob", "Personal");
    controller->isBusinessUser("alice");
    EXPECT_TRUE(controller->mIsBusinessUser);
    controller->isBusinessUser("bob");
    EXPECT_FALSE(controller->mIsBusinessUser);
    // The flag is raised again first, so that carol, who has no plan file, is seen to lower it and
    // not merely to leave it low.
    controller->isBusinessUser("alice");
    controller->isBusinessUser("carol");
    EXPECT_FALSE(controller->mIsBusinessUser);
}

TEST_F(ScheduleDispatchTest, RemovingAUsersJobsKeepsEveryOtherJob) {
    const NorvaneScheduleItem bobJob = job("bob", kNow.addDays(1), Daily);
    QList<NorvaneScheduleItem> jobs{job("alice", kNow.addDays(1), Daily), bobJob, job("alice", kNow, Once)};
    store(jobs);
    const NorvaneScheduleItem carolJob = job("carol", kNow.addDays(2), Hourly);
    // Carol's job goes into the archive but not into the list passed below. Writing that list back
    // over the archive would lose it.
    SchedulesArchive::update([&carolJob](QList<NorvaneScheduleItem>& items) {
        items.append(carolJob);
        return true;
    });

    // The user is passed with "ts" in front of the name, yet alice's jobs are the ones removed,
    // from the caller's list and from the archive.
    controller->removeScheduleItemForUser("tsalice", jobs);

    EXPECT_EQ(jobs, QList<NorvaneScheduleItem>{bobJob});
    EXPECT_EQ(SchedulesArchive::read(), (QList<NorvaneScheduleItem>{bobJob, carolJob}));
}

} // namespace
