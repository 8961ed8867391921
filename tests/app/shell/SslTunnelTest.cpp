#include "SslTunnel.h"
#include "LoginController.h"
#include "ShellWorld.h"
#include "StandinWorld.h"

#include "TSLocalizedString.h"
#include "TestTime.h"
#include "TunnelPort.h"
#include "TunnelStart.h"
#include "tessaryExtension.h"

#include <QDBusConnection>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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
    const QString daemonPort = freeTunnelPort();
    const QString applicationPort = freeTunnelPort();
    QString problem;
    ASSERT_TRUE(startTunnelAndWait(daemon, settings("daemon", daemonPort), &problem))
        << problem.toStdString();
    ASSERT_TRUE(startTunnelAndWait(application, settings("application", applicationPort), &problem))
        << problem.toStdString();
    EXPECT_EQ(daemon.port(), daemonPort);
    EXPECT_EQ(application.port(), applicationPort);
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

// The start is a job: it returns at once, and its end comes from the event loop.
TEST_F(SslTunnelWorld, TheStartReturnsAtOnceAndItsEndComesAsASignal) {
    SslTunnel tunnel(files("daemon"));
    QSignalSpy finished(&tunnel, &SslTunnel::finished);
    tunnel.start(settings("daemon", freeTunnelPort()));
    EXPECT_TRUE(tunnel.isStarting());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(tunnel.port().isEmpty()) << "no port is offered before the tunnel is seen listening";
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << tunnel.problem().toStdString();
    EXPECT_FALSE(tunnel.port().isEmpty());
    tunnel.stop();
    EXPECT_TRUE(tunnel.port().isEmpty()) << "a stopped tunnel offers no port";
}

// Another program listening on the configured port (a relay that would carry the account's data
// in clear, or another user's tunnel) makes the tunnel listen on a port of its own; the other
// program never hears from a tool pointed at the tunnel.
TEST_F(SslTunnelWorld, ATakenPortMakesTheTunnelListenOnAnotherOneOfItsOwn) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, freeTunnelPort().toUShort()));
    const QString configured = QString::number(other.serverPort());
    SslTunnel tunnel(files("daemon"));
    QString problem;
    ASSERT_TRUE(startTunnelAndWait(tunnel, settings("daemon", configured), &problem))
        << problem.toStdString();
    EXPECT_NE(tunnel.port(), configured);
    EXPECT_TRUE(greetingThrough(tunnel.port()).startsWith("@RSYNCD:"));
    EXPECT_FALSE(other.waitForNewConnection(0)) << "the other program heard nothing";
    EXPECT_FALSE(QFileInfo::exists(world.path("daemon/stunnel.conf")));
}

// Two users' (or two data roots') tunnels configured with one port: each listens on its own, and
// each carries its own connections.
TEST_F(SslTunnelWorld, TwoTunnelsConfiguredWithOnePortEachListenOnTheirOwn) {
    const QString configured = freeTunnelPort();
    SslTunnel first(files("daemon"));
    SslTunnel second(files("application"));
    QString problem;
    ASSERT_TRUE(startTunnelAndWait(first, settings("daemon", configured), &problem)) << problem.toStdString();
    ASSERT_TRUE(startTunnelAndWait(second, settings("application", configured), &problem))
        << problem.toStdString();
    EXPECT_EQ(first.port(), configured);
    EXPECT_NE(second.port(), configured);
    EXPECT_TRUE(greetingThrough(first.port()).startsWith("@RSYNCD:"));
    EXPECT_TRUE(greetingThrough(second.port()).startsWith("@RSYNCD:"));
    first.stop();
    EXPECT_TRUE(greetingThrough(second.port()).startsWith("@RSYNCD:")) << "stopping one leaves the other";
}

// Without the tunnel program nothing listens: the start ends, as a failure, with no port to use.
TEST_F(SslTunnelWorld, ATunnelThatCannotStartOffersNoPort) {
    SslTunnel tunnel(
        {"no-such-tunnel-program", world.path("daemon/stunnel.conf"), world.path("daemon/stunnel.pid")});
    QString problem;
    EXPECT_FALSE(startTunnelAndWait(tunnel, settings("daemon", freeTunnelPort()), &problem));
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_TRUE(tunnel.port().isEmpty());
    EXPECT_FALSE(tunnel.isRunning());
    EXPECT_FALSE(QFileInfo::exists(world.path("daemon/stunnel.conf"))) << "the configuration never stays";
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

// The application's own tunnel, as its login starts it for a classic account over SSL: the
// transfer tool's login check to "localhost" and the application's accept port passes it and the
// server's tunnel to the storage server's rsync daemon.
TEST(ApplicationTunnel, TheLoginCheckReachesTheStorageServerThroughBothTunnels) {
    appCoreTestApp();
    if (QStandardPaths::findExecutable("stunnel4").isEmpty() ||
        QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "stunnel4 or dbus-daemon is not installed";
    StandinWorld world({{"SSLPort", freeTunnelPort()}});
    ASSERT_TRUE(world.started());
    world.putAccount("alice", world.classicAccount("alice-secret"));
    PrivateBus bus(world.root(), PrivateBus::Kind::Session);
    ASSERT_FALSE(bus.address().isEmpty());
    DistributedNotificationCenter center(QDBusConnection::connectToBus(bus.address(), "tunnel-test"));
    QObject owner;
    NorvaneforMacController& application = *NorvaneforMacController::init(center, &owner);
    application.setOrkaUserStatus(false, false);
    application.session().gServerName = "127.0.0.1";
    application.setCurrentTessaryUserName("alice");
    application.setSSLFlag(true);
    ASSERT_EQ(application.currentTessaryUserAtServer(), "alice@localhost::tessary");

    const QString serverLog = world.storage() + "/stunnel/stunnel.log";
    // The starter's own readiness probe is an accepted connection too.
    const qsizetype acceptedBefore = fileContents(serverLog).count("accepted connection");
    LoginController& login = application.loginControllerObject();
    login.launchStunnel();
    ASSERT_TRUE(
        QTest::qWaitFor([&login] { return !login.stunnelPort().isEmpty(); }, TestTime::scaled(30000)));
    ASSERT_TRUE(login.isStunnelRunning());
    const StandinWorld::Result check =
        world.run("ExecuterPath",
                  {"-n", "-vvv", "-t", "-z", "--timeout=60", "--port=" + login.stunnelPort(),
                   application.currentTessaryUserAtServer()},
                  {{"RSYNC_PASSWORD", "alice-secret"}});
    EXPECT_TRUE(check.output.contains("_exit_cleanup(code=0, ")) << check.output.toStdString();
    EXPECT_GT(fileContents(serverLog).count("accepted connection"), acceptedBefore)
        << fileContents(serverLog).toStdString();
    login.stopStunnel();
    EXPECT_FALSE(login.isStunnelRunning());
}

} // namespace
