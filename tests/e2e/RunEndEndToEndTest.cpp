// The end of a scheduled run with the daemon program, the transfer tool and the stand-in storage
// service together: a due job backs its files up and ends completed, and a daemon killed in the
// middle of a transfer stops the transfer tool it left running when it starts again.
#include "Clock.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The daemon program under the stand-in world's root, its user at the console; killed at the end.
class DaemonProgram {
public:
    // The port goes into the resource table before the launch. The table is read whole, changed in
    // one key and written back, so its other entries survive. NORVANE_RESOURCES must already name
    // the folder.
    explicit DaemonProgram(const StandinWorld& world) {
        const QString table = QString::fromUtf8(qgetenv("NORVANE_RESOURCES")) + "/Localizable.plist";
        QVariantMap values = PropertyList::readDictionary(table);
        values["NonSSLPort"] = world.port();
        PropertyList::write(table, values);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NORVANE_CONSOLE_USER", HostPaths::userName());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // A session bus address inherited from the surroundings of the test is not passed on to
        // the daemon.
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(QStringLiteral(NORVANE_DAEMON_PROGRAM), {});
        mProcess.waitForStarted();
    }
    ~DaemonProgram() { killNow(); }
    // As a crash would end it: no clean-up of its own.
    void killNow() {
        // Lets the destructor follow an explicit killNow without acting twice.
        if (mProcess.state() == QProcess::NotRunning)
            return;
        mProcess.kill();
        // Waits for the process to be gone, so that a second daemon started next does not overlap
        // with this one.
        mProcess.waitForFinished();
    }

private:
    QProcess mProcess;
};

// Checks every 100 ms until the time is up, then once more, so a condition that came true during
// the last sleep still counts. Even with zero seconds it is checked once.
bool waitFor(const std::function<bool()>& condition, int seconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return condition();
}

QString stateCode() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("SchedulerState"));
}

// Derived from the scheduler state's path: the file sits in the same folder.
QString transferProcessesFile() {
    return QFileInfo(TSLocalizedString("SchedulerState")).dir().filePath("TransferProcesses.txt");
}

// Joins the scheduled sessions' logs in name order; with no folder or no log yet the text is
// empty, so it can be polled from the start.
QString sessionLogText() {
    const QDir sessions(TSLocalizedString("SessionLogsFolderPath"));
    QString text;
    for (const QString& name : sessions.entryList({"Schedule *"}, QDir::Files))
        text += tessaryExtension::loadStringFromFile(sessions.filePath(name));
    return text;
}

// Written a piece at a time, so that a file large enough to take seconds to send never sits in
// memory whole.
void writeRandomFile(const QString& path, int megabytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (int written = 0; written < megabytes; ++written) {
        // The piece is 1 MiB, filled as 32-bit words: 1048576 / 4 = 262144 of them.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        file.write(piece);
    }
}

class CleanupEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        world.putAccount("alice", world.classicAccount("alice-secret"));
    }

    void scheduleDueJob(const QStringList& backupSet) {
        const QString setFile = world.path("alice-backupset.plist");
        PropertyList::write(setFile, QVariant(backupSet).toList());
        // The half minute is taken off before date and time are split, so both stay right just
        // after midnight. Dropping the seconds then moves the job further back: at 10:15:20 this
        // gives 10:14:50 and a due time of 10:14:00, so a job is due between 30 and 90 seconds
        // ago.
        const QDateTime now = Clock::now().addSecs(-30);
        NorvaneScheduleItem item;
        item.setScheduleTime(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())));
        item.setFrequency(2);
        item.setStatus(0);
        item.setUsername("alice");
        item.setNorvaneUserName("alice");
        item.setPassword(tessaryExtension::encryptedString("alice-secret"));
        item.setServerName("127.0.0.1");
        item.setUserAtServer("alice@127.0.0.1::tessary");
        item.setProcessReferenceFile(setFile);
        ASSERT_TRUE(SchedulesArchive::write({item}));
    }

    StandinWorld world;
};

TEST_F(CleanupEndToEnd, ADueJobBacksUpItsFilesAndEndsCompletedWithNoTransferLeftRecorded) {
    const QStringList files = {world.makeFile("home/alice/Documents/a.txt", "first file\n"),
                               world.makeFile("home/alice/Documents/b.txt", QByteArray(70000, 'b')),
                               world.makeFile("home/alice/Documents/deeper/c.txt", "third\n")};
    scheduleDueJob({world.path("home/alice/Documents")});
    DaemonProgram daemon(world);

    ASSERT_TRUE(waitFor([] { return sessionLogText().contains("Successfully completed backup"); }, 60))
        << sessionLogText().toStdString();
    // The success line may appear before the daemon is idle again, so the checks below wait for
    // the state code too.
    ASSERT_TRUE(waitFor([] { return stateCode() == "0"; }, 10));
    for (const QString& file : files)
        EXPECT_EQ(fileContents(world.stored("alice", file)), fileContents(file)) << file.toStdString();
    const QString log = sessionLogText();
    EXPECT_TRUE(log.contains("Number of files backed up: 3  file(s)")) << log.toStdString();
    EXPECT_FALSE(log.contains("Number of files not transferred")) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(transferProcessesFile()));
}

TEST_F(CleanupEndToEnd, ATransferToolLeftByAKilledDaemonIsStoppedWhenTheDaemonStartsAgain) {
    const QString large = world.path("home/alice/Videos/large.bin");
    // 400 MiB, so that the transfer is still under way when the daemon is killed.
    writeRandomFile(large, 400);
    scheduleDueJob({large});
    auto first = std::make_unique<DaemonProgram>(world);
    ASSERT_TRUE(waitFor([] { return QFileInfo::exists(transferProcessesFile()); }, 60));
    // The first line of the file holds the process id. Text that is no number converts to 0, which
    // the next check rejects.
    const qint64 pid =
        tessaryExtension::loadStringFromFile(transferProcessesFile()).section('\n', 0, 0).toLongLong();
    ASSERT_GT(pid, 0);

    first->killNow();
    // Without this the last check would also pass for a transfer that had died along with its
    // daemon, and would say nothing about the restart.
    ASSERT_TRUE(StandinWorld::processRuns(pid)) << "the transfer outlives the killed daemon";
    DaemonProgram second(world);
    EXPECT_TRUE(waitFor([pid] { return !StandinWorld::processRuns(pid); }, 10));
}

} // namespace
