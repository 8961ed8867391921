#include "StandinWorld.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace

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
