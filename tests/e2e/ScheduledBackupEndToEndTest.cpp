/*
 * Runs one scheduled backup through the daemon program and judges it by the stored files, the
 * scheduler state and the session log. SetUp puts the account and the service's port in place, and
 * the test then writes its files, exclusion and schedule before startDaemon launches the program.
 * From there on the test polls files on disk and does not talk to the daemon. The due time that
 * scheduleDueJob returns is what later shows the run's end, as the stored schedule moves on by a
 * day.
 */
#include "Clock.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Looks once more after the deadline, so a condition that came true during the last 200 ms sleep
// is not missed.
bool waitFor(const std::function<bool()>& condition, int seconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        if (condition())
            return true;
        QThread::msleep(200);
    }
    return condition();
}

// The daemon program with its user at the console, on the stand-in world's rsync daemon.
class ScheduledBackupEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        world.putAccount("alice", world.classicAccount("alice-secret"));
        const QString tablePath = QString::fromUtf8(qgetenv("NORVANE_RESOURCES")) + "/Localizable.plist";
        QVariantMap table = PropertyList::readDictionary(tablePath);
        table["NonSSLPort"] = world.port();
        PropertyList::write(tablePath, table);
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the daemon is gone while the world it works in
        // still stands.
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished();
        }
    }
    void startDaemon() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NORVANE_CONSOLE_USER", HostPaths::userName());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        daemon.setProcessEnvironment(environment);
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start(QStringLiteral(NORVANE_DAEMON_PROGRAM), {});
        ASSERT_TRUE(daemon.waitForStarted());
    }
    // A daily job of alice, due half a minute ago, on the given backup set.
    QDateTime scheduleDueJob(const QStringList& backupSet) {
        const QString setFile = world.path("alice-backupset.plist");
        PropertyList::write(setFile, QVariantList(backupSet.cbegin(), backupSet.cend()));
        const QDateTime now = Clock::now().addSecs(-30);
        // Rebuilt without milliseconds, so that the test can compare the schedule read back for
        // equality: 14:04:40.730 becomes 14:04:40.
        const QDateTime due(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
        NorvaneScheduleItem item;
        item.setScheduleTime(due);
        item.setFrequency(2);
        item.setStatus(0);
        item.setUsername("alice");
        item.setNorvaneUserName("alice");
        item.setPassword(tessaryExtension::encryptedString("alice-secret"));
        item.setServerName("127.0.0.1");
        item.setUserAtServer("alice@127.0.0.1::tessary");
        item.setProcessReferenceFile(setFile);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return the due time.
        EXPECT_TRUE(SchedulesArchive::write({item}));
        return due;
    }
    static QString sessionLog() {
        const QString folder = TSLocalizedString("SessionLogsFolderPath");
        const QStringList logs = QDir(folder).entryList({"Schedule *"}, QDir::Files);
        // Takes the first log by name, which is enough for a test that schedules a single job;
        // empty while there is none.
        return logs.isEmpty() ? QString() : tessaryExtension::loadStringFromFile(folder + "/" + logs[0]);
    }

    StandinWorld world;
    QProcess daemon;
};

TEST_F(ScheduledBackupEndToEnd, BothEnginesBackUpTheWholeSetAndWhatCouldNotBeListedIsNotCalledASuccess) {
    QStringList files;
    // Each file holds its own number, so a stored copy can be told from the others. The remainder
    // spreads them over part0 to part4: the last, file 1900, lies in part0 and reads "1900".
    for (int i = 0; i < 1901; ++i)
        files << world.makeFile(QString("home/alice/Set/part%1/file %2.txt").arg(i % 5).arg(i),
                                QByteArray::number(i));
    // The excluded folder "Doc" is also the beginning of "Documents". An exclusion matched as a
    // bare text prefix would drop kept.txt too, which the check of the stored files would catch.
    const QString leftOut = world.makeFile("home/alice/Set/Doc/draft.txt", "not this");
    const QString kept = world.makeFile("home/alice/Set/Documents/kept.txt", "this");
    // A line break in the name makes this the file that cannot be listed; the run has to leave it
    // out and say so.
    const QString twoLines = world.path("home/alice/Set/two\nlines.txt");
    writeText(twoLines, "unlistable");
    const QString set = world.path("home/alice/Set");
    PropertyList::write(
        TSLocalizedString("ApplicationPreferenceFile").replace("%@", HostPaths::homeFolder()),
        QVariantMap{{"alice", QVariantMap{{"User specified Exclusion", QVariantMap{{set + "/Doc", true}}}}}});
    const QDateTime due = scheduleDueJob({set});
    startDaemon();

    // The job's time moving on by exactly one day marks the daily run as dealt with. An empty
    // schedule yields a default item, whose time does not match, so the wait goes on.
    ASSERT_TRUE(
        waitFor([&] { return SchedulesArchive::read().value(0).scheduleTime() == due.addDays(1); }, 120))
        << sessionLog().toStdString();
    EXPECT_TRUE(waitFor(
        [] { return tessaryExtension::loadStringFromFile(TSLocalizedString("SchedulerState")) == "0"; }, 10));
    // ASSERT stops at the first file missing, instead of reporting up to 1902 of them.
    for (const QString& file : files + QStringList{kept}) {
        const QString stored = world.stored("alice", file);
        ASSERT_TRUE(QFileInfo::exists(stored)) << file.toStdString();
    }
    EXPECT_EQ(fileContents(world.stored("alice", files.last())), QByteArray::number(1900));
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", leftOut)));
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", twoLines)));
    const QString log = sessionLog();
    EXPECT_FALSE(log.contains("Successfully completed backup")) << log.toStdString();
    // Accepts the name with its line break written as an escape or as it is.
    EXPECT_TRUE(log.contains("two\\nlines.txt") || log.contains("two\nlines.txt")) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(TSLocalizedString("ScheduleBackupFolderPath").replace("%@", "alice") +
                                   "/Progress2.txt"))
        << "the run's lists go with its end";
}

} // namespace
