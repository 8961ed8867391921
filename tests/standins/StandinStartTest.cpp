#include "ProcessEnd.h"
#include "StandinAccountStore.h"
#include "StandinWorld.h"
#include "TestTime.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

const char* const kWorldChildVariable = "NORVANE_STANDIN_WORLD_CHILD";

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// The value of the child's first output line that begins with the prefix (its test framework
// prints lines of its own first); empty when the child ends or falls silent first.
QString lineOfChild(QProcess& child, const QByteArray& prefix) {
    const QDeadlineTimer deadline(TestTime::scaled(60000));
    for (;;) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith(prefix))
                return QString::fromUtf8(line.mid(prefix.size()));
        }
        if (deadline.hasExpired() || !child.waitForReadyRead(int(deadline.remainingTime())))
            return {};
    }
}

// The processes whose command line names the folder: the stand-ins of a storage folder and their
// connection children all do, and so does the guard.
QStringList processesNaming(const QString& folder) {
    QStringList found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile commandLine("/proc/" + entry + "/cmdline");
        if (entry.toLongLong() <= 0 || !commandLine.open(QIODevice::ReadOnly))
            continue;
        const QByteArray words = commandLine.readAll();
        if (words.contains(QFile::encodeName(folder)) && StandinWorld::processRuns(entry.toLongLong()))
            found << entry + ": " + QString::fromUtf8(words).replace(QChar(0), ' ');
    }
    return found;
}

} // namespace

// Runs only as the child of the kill test below: starts a world, says where, and holds it until
// killed (or until its parent is gone and its input closes).
TEST(StandinWorldChild, HoldsAWorldUntilKilled) {
    if (qEnvironmentVariable(kWorldChildVariable).isEmpty())
        GTEST_SKIP() << "runs only as a child of the kill test";
    StandinWorld world;
    ASSERT_TRUE(world.started());
    std::printf("storage=%s\n", qPrintable(world.storage()));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
}

// A test that is killed, or ended by its runner's time-out, destroys nothing: the stand-ins its
// world started still end, connection children and guard with them, and free their ports.
TEST(StandinStart, AWorldWhoseTestIsKilledLeavesNoStandinAndNoPort) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kWorldChildVariable, "1");
    child.setProcessEnvironment(environment);
    child.start(QFileInfo("/proc/self/exe").canonicalFilePath(),
                {"--gtest_filter=StandinWorldChild.HoldsAWorldUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(TestTime::scaled(10000)));
    const QString storage = lineOfChild(child, "storage=");
    ASSERT_FALSE(storage.isEmpty()) << child.readAllStandardError().toStdString();

    const QStringList pidFiles{"/rsyncd/rsyncd.pid", "/stunnel/stunnel.pid", "/account-service/service.pid",
                               "/guard.pid"};
    std::vector<ProcessEnd> ends;
    for (const QString& file : pidFiles) {
        const qint64 pid = fileText(storage + file).toLongLong();
        ASSERT_TRUE(StandinWorld::processRuns(pid)) << file.toStdString();
        ends.emplace_back(pid);
    }
    QList<quint16> ports{quint16(fileText(storage + "/rsyncd/rsyncd.port").toUInt()),
                         quint16(fileText(storage + "/stunnel/stunnel.port").toUInt())};
    for (const QString& line : fileText(storage + "/account-service/ports").split('\n'))
        ports << quint16(line.section('=', 1).toUInt());

    child.kill();
    ASSERT_TRUE(child.waitForFinished(TestTime::scaled(10000)));
    for (qsizetype i = 0; i < pidFiles.size(); ++i)
        EXPECT_TRUE(ends[size_t(i)].wait(60000)) << pidFiles[i].toStdString() << " still runs";
    EXPECT_EQ(processesNaming(storage), QStringList());
    for (const quint16 port : ports) {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", port);
        EXPECT_FALSE(socket.waitForConnected(TestTime::scaled(5000))) << port << " still listens";
    }
    QDir(QFileInfo(storage).path()).removeRecursively();
}

TEST(StandinStart, StartsTheRsyncDaemonOnAFreePortAndStopLeavesNothingRunning) {
    TempRoot root;
    const QString storage = root.path("storage with blank");

    const StandinWorld::Result started = StandinWorld::runScript({storage});
    ASSERT_EQ(started.exitCode, 0) << started.errors.toStdString();
    const QString port = fileText(storage + "/rsyncd/rsyncd.port");
    const qint64 pid = fileText(storage + "/rsyncd/rsyncd.pid").toLongLong();
    const QString sslPort = fileText(storage + "/stunnel/stunnel.port");
    const qint64 tunnelPid = fileText(storage + "/stunnel/stunnel.pid").toLongLong();
    EXPECT_TRUE(
        QString::fromUtf8(started.output).startsWith("rsync-port=" + port + "\nssl-port=" + sslPort + "\n"))
        << started.output.toStdString();
    EXPECT_TRUE(StandinWorld::processRuns(pid));
    EXPECT_TRUE(StandinWorld::processRuns(tunnelPid)) << "the server tunnel in front of the daemon";
    for (const char* folder : {"", "/data", "/snapshots", "/rsyncd"})
        EXPECT_EQ(QFileInfo(storage + folder).permissions() & 0x0077, 0) << folder;
    EXPECT_EQ(QFileInfo(storage + "/rsyncd/rsyncd.secrets").permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);

    // Starting again finds the running daemon instead of starting a second one.
    const StandinWorld::Result again = StandinWorld::runScript({storage});
    EXPECT_EQ(again.output, started.output);
    EXPECT_EQ(fileText(storage + "/rsyncd/rsyncd.pid").toLongLong(), pid);

    const StandinWorld::Result stopped = StandinWorld::runScript({"--stop", storage});
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_FALSE(StandinWorld::processRuns(pid));
    EXPECT_FALSE(StandinWorld::processRuns(tunnelPid));
    EXPECT_FALSE(QFile::exists(storage + "/rsyncd/rsyncd.pid"));
    EXPECT_FALSE(QFile::exists(storage + "/stunnel/stunnel.pid"));
    EXPECT_FALSE(QFile::exists(storage + "/rsyncd/rsyncd.port"));
}

// Parallel tests each start their own stand-ins. A daemon that failed to bind a port another
// storage folder's daemon holds must not be taken as up: its transfers would land in the other
// folder. Both folders draw the same ports here.
TEST(StandinStart, AStorageFolderNeverTakesThePortsAnotherFolderHolds) {
    TempRoot root;
    qputenv("NORVANE_STANDIN_PORT_SEED", "4242");
    const StandinWorld::Result first = StandinWorld::runScript({root.path("first")});
    const StandinWorld::Result second = StandinWorld::runScript({root.path("second")});
    qunsetenv("NORVANE_STANDIN_PORT_SEED");
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    ASSERT_EQ(second.exitCode, 0) << second.errors.toStdString();

    QStringList ports;
    for (const QString& folder : {root.path("first"), root.path("second")})
        ports << fileText(folder + "/rsyncd/rsyncd.port") << fileText(folder + "/stunnel/stunnel.port");
    EXPECT_EQ(QSet<QString>(ports.begin(), ports.end()).size(), 4) << ports.join(" ").toStdString();
    for (const QString& folder : {root.path("first"), root.path("second")}) {
        EXPECT_TRUE(StandinWorld::processRuns(fileText(folder + "/rsyncd/rsyncd.pid").toLongLong()))
            << folder.toStdString();
        EXPECT_TRUE(StandinWorld::processRuns(fileText(folder + "/stunnel/stunnel.pid").toLongLong()))
            << folder.toStdString();
        StandinWorld::runScript({"--stop", folder});
    }
}

// A pid file that names some other process is never acted on.
TEST(StandinStart, StopNeverTouchesAProcessItDidNotStart) {
    TempRoot root;
    const QString storage = root.path("storage");
    QProcess bystander;
    bystander.start("sleep", {"30"});
    ASSERT_TRUE(bystander.waitForStarted());
    writeText(storage + "/rsyncd/rsyncd.pid", QByteArray::number(bystander.processId()));

    EXPECT_EQ(StandinWorld::runScript({"--stop", storage}).exitCode, 0);
    EXPECT_TRUE(StandinWorld::processRuns(bystander.processId()));
    bystander.kill();
    bystander.waitForFinished();
}

// An account marked read-only is served its module read-only by the daemon itself, as a storage
// that refuses writes: a real rsync upload is refused for it, and another account still writes.
TEST(StandinStart, TheDaemonRefusesWritesOfAnAccountMarkedReadOnly) {
    StandinWorld world;
    ASSERT_TRUE(world.started());
    QVariantMap refused = world.classicAccount("secret");
    refused.insert("readOnly", true);
    world.putAccount("kept", refused);
    world.putAccount("open", world.classicAccount("secret"));
    // As every stand-in tool does before its transfers.
    const StandinStorage storage(world.storage());
    ASSERT_TRUE(StandinAccountStore(storage).writeRsyncSecrets());
    for (const char* user : {"kept", "open"})
        ASSERT_TRUE(QDir().mkpath(storage.dataFolder(user)));
    const QString source = world.makeFile("source/a.txt", "a");
    const auto upload = [&](const QString& user) {
        QProcess rsync;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("RSYNC_PASSWORD", "secret");
        rsync.setProcessEnvironment(environment);
        rsync.start("rsync", {"--port=" + world.port(), "--", source, user + "@127.0.0.1::tessary/"});
        rsync.waitForFinished(60000);
        return std::make_pair(rsync.exitCode(), QString::fromUtf8(rsync.readAllStandardError()));
    };

    const auto [keptCode, keptErrors] = upload("kept");
    EXPECT_NE(keptCode, 0);
    EXPECT_TRUE(keptErrors.contains("module is read only")) << keptErrors.toStdString();
    EXPECT_FALSE(QFile::exists(world.stored("kept", "a.txt")));
    EXPECT_EQ(upload("open").first, 0);
    EXPECT_TRUE(QFile::exists(world.stored("open", "a.txt")));
}
