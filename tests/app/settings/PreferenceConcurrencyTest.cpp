/*
 * Two processes made by fork work on the same files under one temporary root, to show that
 * applying preferences neither loses another process's writes nor leaves a file half written. The
 * fixture prepares the files before the fork, so parent and child hold the same paths. In the
 * first test the child writes numbered rounds while the parent loads, applies and reads the
 * numbers back. In the second the child applies without end until the parent kills it and checks
 * what is left on disk.
 */
#include "ApplicationPreferences.h"
#include "DaemonPreferences.h"
#include "DictionaryFile.h"
#include "MultipleMacState.h"
#include "PreferenceController.h"
#include "PreferenceFixture.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "ShellWorld.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using AP = ApplicationPreferences;
using DP = DaemonPreferences;

// The closing checks are worked out from this number: 120 % 4 gives job status 0 and 120 % 2 gives
// false for both switches.
constexpr int kWriterRounds = 120;
const QDateTime kFirstRun(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);

class PreferenceWriters : public ::testing::Test {
protected:
    // The archive must hold a job before any round runs, because writeRound takes items.first(),
    // which is not allowed on an empty list.
    void SetUp() override {
        appCoreTestApp();
        account = fixtureAccount(root);
        PreferenceController::fetchPreferenceValuesFromFile(account);
        NorvaneScheduleItem job;
        job.setNorvaneUserName("alice");
        job.setScheduleTime(kFirstRun);
        ASSERT_TRUE(SchedulesArchive::write({job}));
    }

    // What the daemon, the login and the windows of other accounts write while the window is
    // open: a job's status and next run, the SSL switch, another user's cut-off and folder.
    void writeRound(int round) const {
        // The round is stored as minutes after kFirstRun, so round 7 puts the job at 09:07 and
        // roundsSeen can work the number back out of the time.
        SchedulesArchive::update([round](QList<NorvaneScheduleItem>& items) {
            items.first().setStatus(round % 4);
            items.first().setScheduleTime(kFirstRun.addSecs(60 * round));
            return true;
        });
        DictionaryFile(account.daemonFile).change([round](QVariantMap& values) {
            values.insert(DP::kUseSSL, round % 2 == 1);
            values.insert("WriterRound", round);
            return true;
        });
        // Bob's whole map is replaced, while alice's entry, which the applies change, lies in the
        // same file. An apply that wrote back an old copy of the file would therefore take bob's
        // round back.
        DictionaryFile(account.applicationFile).change([round](QVariantMap& values) {
            values.insert("bob", QVariantMap{{AP::kEnableCutoffTime, round % 2 == 1}, {"Round", round}});
            return true;
        });
        MultipleMacState(account.multipleMacFile).setEnabled("bob", QString("BOB%1_MAC").arg(round));
        DictionaryFile(account.lastLoginFile).change([round](QVariantMap& values) {
            values.insert("WriterRound", round);
            return true;
        });
    }

    // The last round of the other writers that each of their files shows (0 before the first).
    QList<int> roundsSeen() const {
        // The files are read one after another while the writer may be running, so the five
        // numbers can belong to different rounds. They are to be compared file by file, not with
        // each other.
        const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
        const QVariantMap daemon = PropertyList::readDictionary(account.daemonFile);
        const QVariantMap bob = PropertyList::readDictionary(account.applicationFile).value("bob").toMap();
        const QString folder = MultipleMacState(account.multipleMacFile).entryFor("bob").folderName;
        // A lost job gives -1, which is below any round seen before and so fails the comparison in
        // the test.
        const int job = items.isEmpty() ? -1 : int(kFirstRun.secsTo(items.first().scheduleTime()) / 60);
        // The folder name carries the round between a prefix of 3 and a suffix of 4 characters:
        // "BOB12_MAC" has 9, so mid(3, 2) gives 12.
        return {job, daemon.value("WriterRound").toInt(), bob.value("Round").toInt(),
                folder.isEmpty() ? 0 : folder.mid(3, folder.size() - 7).toInt(),
                PropertyList::readDictionary(account.lastLoginFile).value("WriterRound").toInt()};
    }

    TempRoot root;
    PreferenceAccount account;
};

// Changes one key in each of the three maps, alternating with the turn, so that each apply differs
// from the one before it. The values come in by copy and the caller's loaded set stays as it was.
PreferenceValues changedWindow(PreferenceValues shown, int turn) {
    const bool odd = turn % 2 == 1;
    shown.daemon.insert(DP::kBandwidthThrottleOtherwise, qint64(odd ? 30 : 40));
    shown.global.insert(AP::kDesktopNotification, odd);
    shown.user.insert(AP::kEnableCutoffTime, odd);
    return shown;
}

TEST_F(PreferenceWriters, EveryWriteOfTheOtherProgramsSurvivesTheApplies) {
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The child leaves through _exit, which skips the destructors and exit handlers it
        // inherited, so the fixture is torn down in the parent alone.
        for (int round = 1; round <= kWriterRounds; ++round)
            writeRound(round);
        ::_exit(0);
    }
    int status = 0;
    int turn = 0;
    QList<int> before{0, 0, 0, 0, 0};
    // With WNOHANG the call returns 0 as long as the child runs. The call that ends the loop also
    // reaps the child and fills in the status checked below.
    while (waitpid(writer, &status, WNOHANG) == 0) {
        PreferenceController controller(account);
        const PreferenceValues shown = controller.loadPreferences();
        controller.applyPreferences(changedWindow(shown, ++turn));
        // A file the writer holds is changed once its lock is free, from the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isApplying(); }, TestTime::scaled(30000)));
        const QVariantMap daemon = PropertyList::readDictionary(account.daemonFile);
        ASSERT_EQ(daemon.value(DP::kBandwidthThrottleOtherwise).toInt(), turn % 2 == 1 ? 30 : 40);
        for (const NorvaneScheduleItem& item : SchedulesArchive::read())
            ASSERT_EQ(item.displayDesktopNotification(), turn % 2 == 1);
        // The other writers go on between two looks; a round gone back in any file is a lost write.
        const QList<int> after = roundsSeen();
        for (int file = 0; file < after.size(); ++file)
            ASSERT_GE(after[file], before[file]) << "file " << file << ", turn " << turn;
        before = after;
    }
    ASSERT_TRUE(WIFEXITED(status));
    // Two turns at least are needed for both the odd and the even values to have been applied
    // beside the writer.
    EXPECT_GT(turn, 1);
    EXPECT_EQ(roundsSeen(),
              (QList<int>{kWriterRounds, kWriterRounds, kWriterRounds, kWriterRounds, kWriterRounds}));
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().status(), kWriterRounds % 4);
    const QVariantMap daemon = PropertyList::readDictionary(account.daemonFile);
    EXPECT_EQ(daemon.value(DP::kUseSSL).toBool(), kWriterRounds % 2 == 1);
    const QVariantMap application = PropertyList::readDictionary(account.applicationFile);
    EXPECT_EQ(application.value("bob").toMap().value(AP::kEnableCutoffTime).toBool(), kWriterRounds % 2 == 1);
    EXPECT_EQ(application.value("alice").toMap().value(AP::kEnableCutoffTime).toBool(), turn % 2 == 1);
}

TEST_F(PreferenceWriters, AnApplyKilledAtAnyMomentLeavesEveryFileOldOrNewAndReadable) {
    const QStringList files{account.applicationFile, account.daemonFile, SchedulesArchive::path()};
    for (int attempt = 0; attempt < 6; ++attempt) {
        const pid_t applier = fork();
        ASSERT_GE(applier, 0);
        if (applier == 0) {
            for (int turn = 1;; ++turn) {
                PreferenceController controller(account);
                controller.applyPreferences(changedWindow(controller.loadPreferences(), turn));
            }
        }
        // Killed after a different number of applies each time.
        int changes = 0;
        // Polling can miss a change when two applies fall between two looks, so the count is a
        // lower bound. Attempt 0 waits for one change seen, attempt 5 for six.
        QVariant last =
            PropertyList::readDictionary(account.daemonFile).value(DP::kBandwidthThrottleOtherwise);
        // A timeout is an EXPECT and not an ASSERT, so that the kill and the waitpid below still
        // run and no endless child is left behind.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QVariant now =
                    PropertyList::readDictionary(account.daemonFile).value(DP::kBandwidthThrottleOtherwise);
                if (now != last) {
                    last = now;
                    ++changes;
                }
                return changes > attempt;
            },
            TestTime::scaled(60000)));
        ::kill(applier, SIGKILL);
        int status = 0;
        // Waiting without WNOHANG makes sure the process is gone before the files are judged.
        ASSERT_EQ(waitpid(applier, &status, 0), applier);
        for (const QString& file : files)
            EXPECT_EQ(PropertyList::load(file).status, PropertyList::Status::Read) << file.toStdString();
        const int throttle =
            PropertyList::readDictionary(account.daemonFile).value(DP::kBandwidthThrottleOtherwise).toInt();
        EXPECT_TRUE(throttle == 30 || throttle == 40 || throttle == 100) << throttle;
        EXPECT_EQ(SchedulesArchive::read().size(), 1);
    }
}

} // namespace
