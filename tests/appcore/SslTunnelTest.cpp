#include "SslTunnel.h"
#include "ShellWorld.h"
#include "StandinWorld.h"

#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

QString freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QString::number(server.serverPort());
}

// The first line the storage server's rsync daemon sends, read through a tunnel's accept port.
QByteArray greetingThrough(const QString& port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port.toUShort());
    if (!socket.waitForConnected(10000))
        return QByteArray();
    while (!socket.canReadLine() && socket.waitForReadyRead(20000)) {
    }
    return socket.readLine();
}

// Two programs' tunnels to the stand-ins' storage server, as the daemon and the application run
// them for the same user.
class SslTunnelWorld : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        if (QStandardPaths::findExecutable("stunnel4").isEmpty())
            GTEST_SKIP() << "stunnel4 is not installed";
        ASSERT_TRUE(world.started());
    }
    StunnelConfiguration::Settings settings(const QString& name, const QString& acceptPort) const {
        StunnelConfiguration::Settings s;
        s.pidFile = world.path(name + "/stunnel.pid");
        s.brandA = true;
        s.acceptPort = acceptPort;
        s.server = "127.0.0.1";
        s.serverPort = QString::number(world.sslPort());
        s.caFile = world.caFile();
        return s;
    }
    SslTunnel::Files files(const QString& name) const {
        return {"stunnel4", world.path(name + "/stunnel.conf"), world.path(name + "/stunnel.pid")};
    }

    StandinWorld world;
};

TEST_F(SslTunnelWorld, BothTunnelsReachTheServerAndStoppingOneLeavesTheOther) {
    SslTunnel daemon(files("daemon"));
    SslTunnel application(files("application"));
    const QString daemonPort = freePort();
    const QString applicationPort = freePort();
    QString problem;
    ASSERT_TRUE(daemon.start(settings("daemon", daemonPort), &problem)) << problem.toStdString();
    ASSERT_TRUE(application.start(settings("application", applicationPort), &problem))
        << problem.toStdString();
    EXPECT_FALSE(QFileInfo::exists(world.path("application/stunnel.conf")))
        << "the configuration goes once the tunnel has read it";
    EXPECT_EQ(
        tessaryExtension::loadStringFromFile(world.path("application/stunnel.pid")).trimmed().toLongLong(),
        application.pid());
    EXPECT_TRUE(greetingThrough(applicationPort).startsWith("@RSYNCD:"));
    EXPECT_TRUE(greetingThrough(daemonPort).startsWith("@RSYNCD:"));

    const qint64 daemonPid = daemon.pid();
    SslTunnel::stopRecorded("stunnel4", world.path("application/stunnel.pid"));
    application.stop();
    EXPECT_FALSE(application.isRunning());
    EXPECT_TRUE(daemon.isRunning());
    EXPECT_TRUE(StandinWorld::processRuns(daemonPid));
    EXPECT_TRUE(greetingThrough(daemonPort).startsWith("@RSYNCD:"))
        << "the daemon's tunnel still carries its run";
}

TEST_F(SslTunnelWorld, ARecordedPidOfAnotherProgramIsNotStopped) {
    const QString pidFile = world.path("application/stunnel.pid");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(pidFile).path()));
    QProcess other;
    other.start("sleep", {"30"});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(tessaryExtension::saveToFile(QString::number(other.processId()), pidFile));
    SslTunnel::stopRecorded("stunnel4", pidFile);
    EXPECT_TRUE(StandinWorld::processRuns(other.processId()));
    EXPECT_FALSE(QFileInfo::exists(pidFile));
    other.kill();
    other.waitForFinished();
}

} // namespace
