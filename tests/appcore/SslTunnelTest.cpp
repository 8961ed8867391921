#include "SslTunnel.h"
#include "LoginController.h"
#include "ShellWorld.h"
#include "StandinWorld.h"

#include "TSLocalizedString.h"
#include "TunnelPort.h"
#include "tessaryExtension.h"

#include <QDBusConnection>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// The first line the storage server's rsync daemon sends, read through a tunnel's accept port.
QByteArray greetingThrough(const QString& port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port.toUShort());
    // An empty result stands for no connection within 10 seconds, so a caller's startsWith check
    // fails instead of hanging.
    if (!socket.waitForConnected(10000))
        return QByteArray();
    // The buffer is asked first because the whole line may already have arrived. A disconnect or
    // 20 seconds without new data ends the loop, and readLine then gives whatever came, perhaps
    // nothing.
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
    // The pid path is built the same way as in files(), so for one name the configuration and the
    // tunnel object refer to the same file. The two must change together.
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
    ASSERT_TRUE(daemon.start(settings("daemon", daemonPort), &problem)) << problem.toStdString();
    ASSERT_TRUE(application.start(settings("application", applicationPort), &problem))
        << problem.toStdString();
    EXPECT_FALSE(QFileInfo::exists(world.path("application/stunnel.conf")))
        << "the configuration goes once the tunnel has read it";
    // stopRecorded is handed only a program name and this file, so the recorded number has to be
    // the process the object itself started.
    EXPECT_EQ(
        tessaryExtension::loadStringFromFile(world.path("application/stunnel.pid")).trimmed().toLongLong(),
        application.pid());
    EXPECT_TRUE(greetingThrough(applicationPort).startsWith("@RSYNCD:"));
    EXPECT_TRUE(greetingThrough(daemonPort).startsWith("@RSYNCD:"));

    // Taken before anything is stopped, so the later check is about this very process and not one
    // started in its place.
    const qint64 daemonPid = daemon.pid();
    // The process is stopped through its pid file first and through the object second. stop() may
    // therefore meet a process that is already gone, and the object must still report that it is
    // not running.
    SslTunnel::stopRecorded("stunnel4", world.path("application/stunnel.pid"));
    application.stop();
    EXPECT_FALSE(application.isRunning());
    EXPECT_TRUE(daemon.isRunning());
    EXPECT_TRUE(StandinWorld::processRuns(daemonPid));
    EXPECT_TRUE(greetingThrough(daemonPort).startsWith("@RSYNCD:"))
        << "the daemon's tunnel still carries its run";
}

// Process ids are reused, so a leftover pid file can name a live process of another program. Here
// it names a sleep: the process must survive because it is not stunnel4, while the stale file must
// still go.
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
    // The sleep would run for 30 seconds, so it is ended and waited for here; a QProcess should
    // not be destroyed while its process runs.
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
    // The key SSLPort gets a free port here, and the check below reads the same key for its --port
    // option, so both ends agree.
    StandinWorld world({{"SSLPort", freeTunnelPort()}});
    ASSERT_TRUE(world.started());
    world.putAccount("alice", world.classicAccount("alice-secret"));
    // The bus is declared before the center that connects to it, so on leaving the test the center
    // is destroyed while the bus still exists.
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
    ASSERT_TRUE(login.isStunnelRunning());
    // The option -n makes this a dry run that copies nothing, and the password goes in through the
    // environment because nobody is there to answer a prompt. The raised verbosity makes the tool
    // print the exit line looked for below.
    const StandinWorld::Result check =
        world.run("ExecuterPath",
                  {"-n", "-vvv", "-t", "-z", "--timeout=60", "--port=" + TSLocalizedString("SSLPort"),
                   application.currentTessaryUserAtServer()},
                  {{"RSYNC_PASSWORD", "alice-secret"}});
    EXPECT_TRUE(check.output.contains("_exit_cleanup(code=0, ")) << check.output.toStdString();
    // Success alone would not show which way the connection went; a higher count shows that the
    // server's tunnel accepted it.
    EXPECT_GT(fileContents(serverLog).count("accepted connection"), acceptedBefore)
        << fileContents(serverLog).toStdString();
    login.stopStunnel();
    EXPECT_FALSE(login.isStunnelRunning());
}

} // namespace
