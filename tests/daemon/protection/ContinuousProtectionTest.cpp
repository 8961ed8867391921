// The daemon's continuous protection: the tick's start, restart and stop of the watcher and the
// interval timer, the queue the watcher fills, the choice of paths worth sending, the deferral
// to a scheduled job, the day's session log, and the continuous run's handling of its queue.
#include "ContinuousProtection.h"
#include "Clock.h"
#include "DaemonTestApp.h"
#include "EventWait.h"
#include "FSData.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "SafeArray.h"
#include "SchedulesArchive.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

int occurrences(const QString& text, const QString& part) {
    return int(text.count(part));
}

// Missing parent folders are created first. The file is closed when the function returns, so its
// contents are on disk for whatever the test does next.
void writeFile(const QString& path, const QByteArray& contents = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Linux lists one folder per thread of the process here, so the count shows whether a restarted
// watcher left its old thread behind.
int threadCount() {
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// ftruncate sets the length without writing data, so files around the 500 MiB limit are quick to
// make and take up hardly any disk space where the file system supports holes.
bool makeSparseFile(const QString& path, qint64 size) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool sized = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return sized;
}

class ContinuousProtectionTest : public ::testing::Test {
protected:
    ContinuousProtectionTest() : app(daemonTestApp()) {
        // The variable is set before the controller is built, so a read during construction
        // already sees it.
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        controller = std::make_unique<NorvaneDaemonController>();
    }
    ~ContinuousProtectionTest() override {
        // The controller goes first, while the clock and the environment are still as the test
        // left them. Those are shared by the whole process, so they are reset here, where a test
        // that stopped early at a failed assertion is cleaned up too.
        controller.reset();
        TSBackupProgressLogger::progressLogger().logDaemonTrace(QString(""), true);
        Clock::setFixedNow(QDateTime());
        qunsetenv("NORVANE_CONSOLE_USER");
        qunsetenv("NORVANE_INOTIFY_WATCH_LIMIT");
    }

    // Logging in here means writing the login file; the controller is not told. A test has to call
    // initializeCDP or startCDPBackup afterwards for the change to take effect.
    void logIn(const QString& user) {
        PropertyList::write(
            controller->pathForApplicationFile(NorvaneDaemonController::kLastUserLoginDetailsFilePath),
            QVariantMap{{"NorvaneUsername", user},
                        {"TessaryUserName", user},
                        {"NorvanePassword", tessaryExtension::encryptedString(user + "-secret")},
                        {"UserAtServer", user + "@127.0.0.1::tessary"},
                        {"serverName", "127.0.0.1"}});
    }
    QString setFile(const QString& user) const {
        return NorvaneDaemonController::fillTemplate(TSLocalizedString("BackupsetPath"), {user});
    }
    // Writing the same paths again still counts as a change to the set, and the restart tests rely
    // on that.
    void saveSet(const QString& user, const QStringList& paths) {
        QDir().mkpath(QFileInfo(setFile(user)).path());
        PropertyList::write(setFile(user), QVariant(paths).toList());
    }
    // The enabled value is a QVariant because the tests store it both as a number and as the text
    // "1", and both must switch protection on.
    void setProtection(const QString& user, const QVariant& enabled, int frequency) {
        const QString path = controller->CDPStateFilePathForUser(user);
        QDir().mkpath(QFileInfo(path).path());
        PropertyList::write(path, QVariantMap{{"Enabled", enabled}, {"Frequency", frequency}});
    }
    // Without this file an account counts as a classic one, and startCDPBackup then leaves its
    // queue untouched.
    void makeOrka(const QString& user) {
        const QString path =
            NorvaneDaemonController::fillTemplate(TSLocalizedString("OrkaUserDetails"), {user});
        QDir().mkpath(QFileInfo(path).path());
        PropertyList::write(path, QVariantMap{{"user", user}});
    }
    // Protection on for the user over one watched folder of the root, started by a tick.
    QString startFor(const QString& user, int frequency = 2) {
        // The folder and the three settings files have to exist before the tick, which reads them.
        const QString folder = root.path(user + "/Documents");
        QDir().mkpath(folder);
        logIn(user);
        saveSet(user, {folder});
        setProtection(user, 1, frequency);
        controller->continuousProtection().initializeCDP();
        // The watcher reaches the watching state some time after initializeCDP returns. Without
        // this wait a test could change a file before its folder is watched. EXPECT is used
        // because ASSERT does not compile in a function that returns a value.
        EXPECT_TRUE(EventWait::until(
            [this] { return controller->continuousProtection().watch().isWatcherWatching(); }));
        return folder;
    }
    // Reading is also taking: dataArray() empties the queue, so a second call does not return the
    // same paths. The set drops their order and would hide duplicates.
    QSet<QString> queued() {
        const QStringList taken = controller->continuousProtection().watch().filesToBackup().dataArray();
        return QSet<QString>(taken.cbegin(), taken.cend());
    }

    TempRoot root;
    QCoreApplication& app;
    std::unique_ptr<NorvaneDaemonController> controller;
};

TEST_F(ContinuousProtectionTest, TheFrequencyGivesTheIntervalAndOneOutOfRangeStartsNothing) {
    // Frequencies are minutes, except that 1 means 30 seconds: 2 gives 2 * 60 * 1000 = 120000 ms
    // and 60 gives 3600000. Both 0 and 61 are out of range, so the interval stays 0 and no watcher
    // runs.
    const struct {
        int frequency;
        int milliseconds;
    } cases[] = {{1, 30000}, {2, 120000}, {60, 3600000}, {61, 0}, {0, 0}};
    for (const auto& test : cases) {
        // A new controller for each case keeps the interval of the case before from showing
        // through when the next frequency is refused.
        controller = std::make_unique<NorvaneDaemonController>();
        const QString folder = root.path("alice/Documents");
        QDir().mkpath(folder);
        logIn("alice");
        saveSet("alice", {folder});
        setProtection("alice", 1, test.frequency);
        controller->continuousProtection().initializeCDP();
        EXPECT_EQ(controller->continuousProtection().cdpTimerInterval(), test.milliseconds) << test.frequency;
        EXPECT_EQ(controller->continuousProtection().watch().isWatcherRunning(), test.milliseconds > 0)
            << test.frequency;
    }
}

TEST_F(ContinuousProtectionTest, ChangesOfTheSetTheIntervalOrTheUserRestartTheWatcherAndNothingElseDoes) {
    const QString alice = startFor("alice");
    const int threadsWhileWatching = threadCount();
    // In the traced text the first number is the new interval in seconds and the second the one
    // before it. Asterisks mark the first start for an account and dashes a restart for the same
    // account. So this first start reads 120; 0, and the later change to 30 seconds reads 30; 120.
    EXPECT_EQ(occurrences(EventWait::daemonTrace(), "STARTMonitoring ********:120; 0"), 1);
    controller->continuousProtection().initializeCDP();
    EXPECT_EQ(occurrences(EventWait::daemonTrace(), "STARTMonitoring"), 1) << "nothing changed";

    // Saving the set with the same contents restarts the watcher.
    saveSet("alice", {alice});
    controller->continuousProtection().initializeCDP();
    EXPECT_EQ(occurrences(EventWait::daemonTrace(), "STARTMonitoring --:120; 120"), 1);
    setProtection("alice", 1, 1);
    controller->continuousProtection().initializeCDP();
    EXPECT_EQ(occurrences(EventWait::daemonTrace(), "STARTMonitoring --:30; 120"), 1);
    ASSERT_TRUE(
        EventWait::until([this] { return controller->continuousProtection().watch().isWatcherWatching(); }));
    EXPECT_EQ(threadCount(), threadsWhileWatching) << "a restart leaves one reader";
    writeFile(alice + "/one.txt");
    // The predicate takes the paths while it checks them, so one.txt is gone from the queue once
    // the wait succeeds.
    ASSERT_TRUE(EventWait::until(
        [&] { return !controller->continuousProtection().watch().filesToBackup().dataArray().isEmpty(); }));

    // Another account: what alice had queued is dropped, bob's folders are watched instead.
    controller->continuousProtection().watch().filesToBackup().pushDataAtEnd(alice + "/pending.txt");
    // The flags and the waiting list are set by hand, so the switch to bob meets the state of a
    // run in progress without a real transfer having been started.
    controller->mCDPBackupFiles = QStringList{alice + "/waiting.txt"};
    controller->mISCDPBackupRunning = controller->mIsRunning = true;
    QElapsedTimer clock;
    clock.start();
    const QString bob = startFor("bob");
    // alice's continuous run is cancelled without holding the daemon up.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(controller->mISCDPBackupRunning);
    EXPECT_FALSE(controller->mIsRunning);
    EXPECT_TRUE(controller->mCDPBackupFiles.isEmpty());
    // One such line is alice's first start and the other is bob's. The previous interval reads 0
    // for bob although alice ran at 30 seconds, so it does not carry over to another account.
    EXPECT_EQ(occurrences(EventWait::daemonTrace(), "STARTMonitoring ********:120; 0"), 2);
    // The stop message appears on restarts for the same account too: one for the saved set, one
    // for the new interval and one for the change of account.
    EXPECT_GE(occurrences(EventWait::daemonTrace(), "stopMonitoring while switching to another a/c 1"), 3);
    EXPECT_TRUE(queued().isEmpty());
    writeFile(alice + "/two.txt");
    writeFile(bob + "/three.txt");
    ASSERT_TRUE(EventWait::until([&] {
        return controller->continuousProtection().watch().filesToBackup().dataArray().contains(bob +
                                                                                               "/three.txt");
    }));
    EXPECT_FALSE(queued().contains(alice + "/two.txt"));

    // Switched off: timer and watcher stop; switched on again, the same account restarts.
    setProtection("bob", 0, 1);
    controller->continuousProtection().initializeCDP();
    EXPECT_FALSE(controller->continuousProtection().hasCDPTimer());
    EXPECT_FALSE(controller->continuousProtection().watch().isWatcherRunning());
    setProtection("bob", "1", 1);
    controller->continuousProtection().initializeCDP();
    // Switching off has cleared the previous interval, so this restart reads 30; 0 and is not
    // confused with the earlier 30; 120.
    EXPECT_EQ(occurrences(EventWait::daemonTrace(), "STARTMonitoring --:30; 0"), 1);
    EXPECT_TRUE(controller->continuousProtection().watch().isWatcherRunning());
}

TEST_F(ContinuousProtectionTest, AStopTakesEffectAtOnceEvenWhileALargeTreeIsBeingWatched) {
    const QString folder = root.path("alice/Documents");
    // Each index gets a folder of its own below one of 40 parents, for example 85 at 5/85. That
    // makes 4000 leaf folders to register.
    for (int index = 0; index < 4000; ++index)
        QDir().mkpath(folder + QString("/%1/%2").arg(index % 40).arg(index));
    logIn("alice");
    saveSet("alice", {folder});
    setProtection("alice", 1, 2);
    // There is deliberately no wait for the watching state here, so the stop can arrive while
    // folders are still being registered.
    controller->continuousProtection().initializeCDP();
    QElapsedTimer clock;
    clock.start();
    controller->continuousProtection().stopCDP();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(controller->continuousProtection().watch().isWatcherRunning());

    // A tick with protection off, then one with it on, starts the watcher again. This time the
    // test waits until the whole tree is watched, so the second measurement covers the destruction
    // of a controller with all its watches in place.
    setProtection("alice", 0, 2);
    controller->continuousProtection().initializeCDP();
    setProtection("alice", 1, 2);
    controller->continuousProtection().initializeCDP();
    ASSERT_TRUE(
        EventWait::until([this] { return controller->continuousProtection().watch().isWatcherWatching(); }));
    clock.restart();
    controller.reset();
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(ContinuousProtectionTest,
       CreatedModifiedAndRenamedInPathsAreQueuedButEditorTemporariesAndBackupDatabasesAreNot) {
    // A null expectation means the queue must stay empty. For renames within the watched folders
    // or into them the new path counts. The two dot-file cases belong together: .report.txt.tmp
    // renamed to report.txt is skipped, while .a.txt renamed to a.txt is queued, so a leading dot
    // alone is not enough to skip a rename.
    const struct {
        FSData event;
        const char* queued;
    } cases[] = {
        {FSData(FSData::Created, "/f/a.txt"), "/f/a.txt"},
        {FSData(FSData::Modified, "/f/a.txt"), "/f/a.txt"},
        {FSData(FSData::Renamed, "/f/a.txt", "/f/b.txt"), "/f/b.txt"},
        {FSData(FSData::RenamedIn, "/o/a.txt", "/f/b.txt"), "/f/b.txt"},
        {FSData(FSData::Renamed, "/f/.report.txt.tmp", "/f/report.txt"), nullptr},
        {FSData(FSData::Renamed, "/f/.a.txt", "/f/a.txt"), "/f/a.txt"},
        {FSData(FSData::RenamedOut, "/f/a.txt", "/o/a.txt"), nullptr},
        {FSData(FSData::Deleted, "/f/a.txt"), nullptr},
        {FSData(FSData::FolderCreated, "/f/d"), nullptr},
        {FSData(FSData::Created, "/f/Backups.backupdb/x"), nullptr},
        {FSData(FSData::Renamed, "/f/a", "/f/Backups.backupdb/a"), nullptr},
    };
    for (const auto& test : cases) {
        controller->continuousProtection().watch().eventOccured(test.event);
        // Taking the paths after each event empties the queue, so no case sees what an earlier one
        // left.
        const QStringList taken = controller->continuousProtection().watch().filesToBackup().dataArray();
        EXPECT_EQ(taken, test.queued ? QStringList{test.queued} : QStringList())
            << test.event.Path1().toStdString() << " " << test.event.Type();
    }
    for (int push = 0; push < 3; ++push)
        controller->continuousProtection().watch().eventOccured(FSData(FSData::Created, "/f/same"));
    // Three events for one path leave a single entry, and the take removes it, as the empty second
    // take shows.
    EXPECT_EQ(controller->continuousProtection().watch().filesToBackup().dataArray(), QStringList{"/f/same"});
    EXPECT_TRUE(controller->continuousProtection().watch().filesToBackup().dataArray().isEmpty());
}

TEST_F(ContinuousProtectionTest, OnlyPathsThatCanBeReadAndAreAtMost500MiBAreSent) {
    const QString exact = root.path("exact");
    const QString over = root.path("over");
    const QString folder = root.path("folder");
    const QString link = root.path("link");
    const QString dangling = root.path("dangling");
    // 500 * 1024 * 1024 is 524288000, so this file sits exactly on the limit and the next one is a
    // single byte over it.
    ASSERT_TRUE(makeSparseFile(exact, 524288000));
    ASSERT_TRUE(makeSparseFile(over, 524288001));
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(over, link));
    ASSERT_TRUE(QFile::link(root.path("nowhere"), dangling));
    // Both links are dropped, the one to the oversized file and the one whose target does not
    // exist. A folder passes, and the kept paths stay in their input order.
    const QStringList kept = ::ContinuousProtection::filterBackupSetForCDP(
        {over, exact, root.path("deleted"), folder, link, dangling});
    EXPECT_EQ(kept, (QStringList{exact, folder}));
}

TEST_F(ContinuousProtectionTest, AScheduledJobDueInOneToFourMinutesDefersTheContinuousRun) {
    const QDateTime now(QDate(2026, 3, 4), QTime(10, 45, 0));
    Clock::setFixedNow(now);
    // The bounds follow whole minutes: 59 s is minute 0 and does not defer, 60 s to 299 s are
    // minutes 1 to 4 and do, and 300 s is minute 5 and does not. A job already two minutes past
    // does not defer either.
    const struct {
        qint64 seconds;
        bool defers;
    } cases[] = {{59, false},         {60, true},      {120, true},  {4 * 60, true},
                 {4 * 60 + 59, true}, {5 * 60, false}, {-120, false}};
    for (const auto& test : cases) {
        NorvaneScheduleItem item;
        item.setNorvaneUserName("alice");
        item.setScheduleTime(now.addSecs(test.seconds));
        // Each write replaces the archive. If the jobs added up, the one due in 299 seconds would
        // still defer the case of 300.
        ASSERT_TRUE(SchedulesArchive::write({item}));
        EXPECT_EQ(::ContinuousProtection::checkAnyScheduleJobNow(), test.defers) << test.seconds;
    }
}

TEST_F(ContinuousProtectionTest, OneSessionLogServesAWholeDay) {
    controller->gNorvaneUserName = "alice";
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 4), QTime(9, 15, 0)));
    const QString folder =
        controller->pathForApplicationFile(NorvaneDaemonController::kApplicationRootFolderPath) +
        "/SessionLogs/";
    // This name has the prefix of a session log but no date, so it must neither be taken for
    // today's log nor be changed.
    writeFile(folder + "Continuous_Backup x", "an odd name");
    controller->createLogForCDPOperation();
    const QString morning = controller->mSessionFilePath;
    EXPECT_TRUE(morning.endsWith("Continuous_Backup 03-04-2026-09-15-00")) << morning.toStdString();
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 4), QTime(17, 40, 5)));
    controller->createLogForCDPOperation();
    EXPECT_EQ(controller->mSessionFilePath, morning);
    TSBackupProgressLogger::progressLogger().writeSessionLog(std::nullopt, morning, true);
    const QString text = tessaryExtension::loadStringFromFile(morning);
    // The morning and the evening session both write to the one file, so the login line and the
    // line of 50 dashes appear twice each.
    EXPECT_EQ(occurrences(text, "Successfully logged on to 'alice' account"), 2) << text.toStdString();
    EXPECT_EQ(occurrences(text, QString(50, '-') + "\n"), 2);

    // One second past midnight is a new day and gets its own file, with month, day, year and time
    // in the name.
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 5), QTime(0, 0, 1)));
    controller->createLogForCDPOperation();
    EXPECT_TRUE(controller->mSessionFilePath.endsWith("Continuous_Backup 03-05-2026-00-00-01"));
    EXPECT_EQ(tessaryExtension::loadStringFromFile(folder + "Continuous_Backup x"), "an odd name");
}

TEST_F(ContinuousProtectionTest, AClassicAccountLeavesTheQueueAlone) {
    logIn("alice");
    controller->continuousProtection().watch().filesToBackup().pushDataAtEnd("/f/a.txt");
    controller->startCDPBackup();
    EXPECT_EQ(controller->continuousProtection().watch().filesToBackup().dataArray(),
              QStringList{"/f/a.txt"});
}

TEST_F(ContinuousProtectionTest, AnAccountNameThatWouldLeaveItsFolderStartsNothing) {
    // The files of an Orka account "x" with protection on, reachable through "../x" too.
    startFor("x");
    makeOrka("x");
    // Protection is stopped and the controller replaced, so a timer found below can only come from
    // the names under test and not from x's own start.
    controller->continuousProtection().stopCDP();
    controller = std::make_unique<NorvaneDaemonController>();
    for (const QString& name : {QString("../x"), QString("x/../x"), QString("..")}) {
        logIn(name);
        controller->continuousProtection().initializeCDP();
        EXPECT_FALSE(controller->continuousProtection().hasCDPTimer()) << name.toStdString();
        controller->continuousProtection().watch().filesToBackup().pushDataAtEnd("/f/a.txt");
        controller->startCDPBackup();
        // The path is still queued, so startCDPBackup gave up before taking anything. Taking it
        // here leaves an empty queue for the next name.
        EXPECT_EQ(controller->continuousProtection().watch().filesToBackup().dataArray(),
                  QStringList{"/f/a.txt"})
            << name.toStdString();
    }
    EXPECT_TRUE(EventWait::daemonTrace().contains("cannot name a folder"));
}

TEST_F(ContinuousProtectionTest, PathsArrivingDuringARunWaitInMemoryUpTo999AndThenInThePendingFile) {
    logIn("alice");
    makeOrka("alice");
    // With a run marked as under way, startCDPBackup collects the queued paths instead of starting
    // another run.
    controller->mIsRunning = true;
    // A classic account's scheduled run is under way.
    controller->mIsOrkaUser = false;
    controller->mTessaryExecutorPath = "classic-tool";
    const QString pending =
        NorvaneDaemonController::fillTemplate(TSLocalizedString("CDPTempFile"), {"alice"});
    // 999 paths stay in memory and no file appears. One more makes 1000, and the next call writes
    // them all to the pending file.
    for (int index = 0; index < 999; ++index)
        controller->continuousProtection().watch().filesToBackup().pushDataAtEnd(
            QString("/f/a%1").arg(index));
    controller->startCDPBackup();
    EXPECT_FALSE(QFileInfo::exists(pending));
    controller->continuousProtection().watch().filesToBackup().pushDataAtEnd("/f/the-1000th");
    controller->startCDPBackup();
    ASSERT_TRUE(QFileInfo::exists(pending));
    for (int index = 0; index < 1000; ++index)
        controller->continuousProtection().watch().filesToBackup().pushDataAtEnd(
            QString("/f/b%1").arg(index));
    controller->startCDPBackup();
    const QStringList lines = tessaryExtension::loadStringFromFile(pending).split('\n');
    // Splitting gives exactly 2000 lines, so the second batch is appended with one separator and
    // no line end follows the last path. Index 999 holds the last path of the first batch and
    // index 1000 the first of the second.
    EXPECT_EQ(lines.size(), 2000);
    EXPECT_EQ(lines[999], "/f/the-1000th");
    EXPECT_EQ(lines[1000], "/f/b0");
    // With 2000 different lines, no path was written again, so the first batch left memory when it
    // went to the file.
    EXPECT_EQ(QSet<QString>(lines.cbegin(), lines.cend()).size(), 2000);
    EXPECT_FALSE(controller->mIsOrkaUser) << "the run under way keeps its account kind";
    EXPECT_EQ(controller->mTessaryExecutorPath, "classic-tool");
}

TEST_F(ContinuousProtectionTest, ADueScheduleDefersAndAnOversizedChangeAloneStartsNoRun) {
    const QDateTime now(QDate(2026, 3, 4), QTime(10, 45, 0));
    Clock::setFixedNow(now);
    logIn("alice");
    makeOrka("alice");
    NorvaneScheduleItem item;
    item.setNorvaneUserName("alice");
    // Two minutes ahead lies inside the deferral window, so the path moves from the queue to the
    // waiting list and no run starts.
    item.setScheduleTime(now.addSecs(120));
    ASSERT_TRUE(SchedulesArchive::write({item}));
    const QString large = root.path("large.bin");
    ASSERT_TRUE(makeSparseFile(large, 600LL * 1024 * 1024));
    controller->continuousProtection().watch().filesToBackup().pushDataAtEnd(large);
    controller->startCDPBackup();
    EXPECT_EQ(controller->mCDPBackupFiles, QStringList{large}) << "the paths wait for a later round";
    EXPECT_TRUE(EventWait::daemonTrace().contains("Continuous backup waits: a scheduled backup is due"));

    // Five minutes ahead lies outside the window. The queue is empty by now, so the second call
    // works from the waiting list. Its single file of 600 MiB is over the limit, which leaves
    // nothing to send.
    item.setScheduleTime(now.addSecs(300));
    ASSERT_TRUE(SchedulesArchive::write({item}));
    controller->startCDPBackup();
    EXPECT_TRUE(EventWait::daemonTrace().contains("NO Item in mSelectedFilePaths"));
    EXPECT_TRUE(controller->mCDPBackupFiles.isEmpty());
    EXPECT_FALSE(controller->mISCDPBackupRunning);
    // Left out, but named with why in the day's continuous-backup log.
    const QString log = tessaryExtension::loadStringFromFile(controller->mSessionFilePath);
    EXPECT_TRUE(controller->mSessionFilePath.contains("/SessionLogs/Continuous_Backup "));
    EXPECT_TRUE(log.contains("Number of files not backed up for their size: 1  file(s)"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("\n" + large)) << log.toStdString();
}

TEST_F(ContinuousProtectionTest, ABurstOf100000FilesIn10000FoldersLosesNoPathAndTheQueueHandsEachOnce) {
    const QString folder = startFor("alice");
    QSet<QString> expected;
    expected.reserve(100000);
    // The tree has 100 * 100 leaf folders with 10 files each. The folders are created below one
    // already being watched and filled at once, so files can exist before their own folder has a
    // watch; they must still be reported.
    for (int top = 0; top < 100; ++top) {
        for (int middle = 0; middle < 100; ++middle) {
            const QString leaf = folder + QString("/t%1/m%2").arg(top).arg(middle);
            ASSERT_TRUE(QDir().mkpath(leaf));
            for (int file = 0; file < 10; ++file) {
                const QString path = leaf + QString("/file%1.txt").arg(file);
                const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
                ASSERT_GE(fd, 0);
                ::close(fd);
                expected.insert(path);
            }
        }
    }
    QSet<QString> seen;
    ASSERT_TRUE(EventWait::until(
        [&] {
            // The pause lets events gather between takes. Since each take empties the queue, the
            // paths are added up in seen until it contains all the expected ones.
            QThread::msleep(200);
            const QStringList taken = controller->continuousProtection().watch().filesToBackup().dataArray();
            seen.unite(QSet<QString>(taken.cbegin(), taken.cend()));
            return seen.contains(expected);
        },
        120000))
        << (expected - seen).size() << " paths never reached the queue";
    // One take holds each path once.
    for (const QString& path : QStringList(expected.cbegin(), expected.cend()).mid(0, 100)) {
        // Opening, appending and closing can raise several events for one file, which the queue
        // has to fold into one entry.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND);
        ASSERT_EQ(::write(fd, "more", 4), 4);
        ::close(fd);
    }
    QStringList taken;
    ASSERT_TRUE(EventWait::until([&] {
        taken += controller->continuousProtection().watch().filesToBackup().dataArray();
        return taken.size() >= 100;
    }));
    // The extra pause and take catch events that arrive late, so a repeated path would show up as
    // a list longer than its set.
    QThread::msleep(100);
    taken += controller->continuousProtection().watch().filesToBackup().dataArray();
    EXPECT_EQ(taken.size(), QSet<QString>(taken.cbegin(), taken.cend()).size());
}

TEST_F(ContinuousProtectionTest, AWatchLimitTooSmallIsSaidOnceAndTheFoldersAreStillProtected) {
    // The watched folder and its four subfolders need five watches and get two. The remaining
    // folders can only be covered by rescans, so the rescan interval is shortened to keep the test
    // quick.
    qputenv("NORVANE_INOTIFY_WATCH_LIMIT", "2");
    controller->continuousProtection().watch().setRescanInterval(100);
    const QString folder = root.path("alice/Documents");
    for (const char* sub : {"a", "b", "c", "d"})
        QDir().mkpath(folder + "/" + sub);
    logIn("alice");
    saveSet("alice", {folder});
    setProtection("alice", 1, 2);
    controller->continuousProtection().initializeCDP();
    ASSERT_TRUE(
        EventWait::until([this] { return controller->continuousProtection().watch().isWatcherWatching(); }));
    for (const char* sub : {"a", "b", "c", "d"})
        writeFile(folder + "/" + sub + "/changed.txt");
    QSet<QString> seen;
    // Four different paths are needed, one changed.txt per subfolder, so the folders without a
    // watch have to report theirs too.
    ASSERT_TRUE(EventWait::until([&] {
        const QStringList taken = controller->continuousProtection().watch().filesToBackup().dataArray();
        seen.unite(QSet<QString>(taken.cbegin(), taken.cend()));
        return seen.size() == 4;
    }));
    // A restart meets the same shortfall; it was said already.
    saveSet("alice", {folder});
    controller->continuousProtection().initializeCDP();
    ASSERT_TRUE(
        EventWait::until([this] { return controller->continuousProtection().watch().isWatcherWatching(); }));
    EXPECT_EQ(occurrences(EventWait::daemonTrace(), "The file-system watch limit (2 folders) is too small"),
              1);
}

} // namespace
