/*
 * Starts the built program as a child process and judges it from outside, by its bus
 * notifications, its saved screenshot, its trace file and its exit status. The fixture prepares
 * the display, the bus and the monitor before the child starts. The steps of the test build on
 * each other: the first program must keep running until the signal at the end.
 */
#include "DistributedNotificationCenter.h"
#include "EventWait.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TestChild.h"
#include "XDesktopSession.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace {

// The built program on an X display and a session bus of the test's own, watched from here as
// the user's desktop would see it.
class ApplicationProgram : public testing::Test {
protected:
    void SetUp() override {
        if (!XDesktopSession::isAvailable())
            GTEST_SKIP() << "dbus-daemon or Xvfb is not installed";
        desktop = std::make_unique<XDesktopSession>(root);
        ASSERT_TRUE(desktop->started());
        // A screenshot left by an earlier run would satisfy the wait for the login window too
        // soon.
        QDir(shots()).removeRecursively();
        // A child takes its environment at start, so this is set before the program is launched.
        qputenv("NORVANE_SHOT_FOLDER", shots().toUtf8());
        monitor = std::make_unique<DistributedNotificationCenter>(
            QDBusConnection::connectToBus(desktop->busAddress(), "monitor"));
        QObject::connect(monitor.get(), &DistributedNotificationCenter::notificationReceived,
                         [this](const QString& name, const QString&) { posted << name; });
    }
    // This also runs after a skipped SetUp(), when both pointers are still null. The monitor goes
    // before its connection, and the connection before the desktop that provides the bus.
    void TearDown() override {
        monitor.reset();
        QDBusConnection::disconnectFromBus("monitor");
        desktop.reset();
        qunsetenv("NORVANE_SHOT_FOLDER");
    }

    // Under the build folder, for a person to look at.
    static QString shots() { return QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/app-program"; }
    QString trace() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    }

    // QCoreApplication refers to argc and argv for its whole life, so they are declared before it
    // and destroyed after it.
    int argc = 1;
    char name[10] = "test_app";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    TempRoot root;
    std::unique_ptr<XDesktopSession> desktop;
    std::unique_ptr<DistributedNotificationCenter> monitor;
    QStringList posted;
};

TEST_F(ApplicationProgram, ShowsItsLoginWindowRunsOnceAndEndsCleanlyOnAStop) {
    TestChild first(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(first.started());
    EXPECT_TRUE(EventWait::until([&] { return posted.contains("HideRestoreProgress"); }, 30000));
    const QString loginShot = shots() + "/login-window.png";
    // An image that is missing or cannot be read yet has width 0, so the wait goes on.
    ASSERT_TRUE(EventWait::until([&] { return QImage(loginShot).width() > 100; }, 30000));
    const QImage login(loginShot);
    // Rows run from 0 to height - 1, so this is the third row from the bottom, near the left edge.
    EXPECT_EQ(login.pixelColor(2, login.height() - 3), QColor(221, 226, 234));

    QProcess second;
    second.start(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(EventWait::until([&] { return trace().contains("Activated by a second start"); }, 20000));
    // The second start has to end by itself and leave the first one running.
    EXPECT_TRUE(first.isRunning());

    // The scheduler command of other programs reaches the running one.
    QDBusConnection::connectToBus(desktop->busAddress(), "monitor")
        .asyncCall(QDBusMessage::createMethodCall("org.norvane.Application", "/Application",
                                                  "org.norvane.Application", "ManageSchedules"));
    // The call's reply is not awaited; the trace shows that the command arrived.
    EXPECT_TRUE(EventWait::until([&] { return trace().contains("manageSchedules"); }, 20000));

    QFile environment(QString("/proc/%1/environ").arg(first.pid()));
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    // The entries are separated by null bytes, so the file is searched as raw bytes.
    const QByteArray variables = environment.readAll();
    EXPECT_FALSE(variables.contains("RSYNC_PASSWORD"));
    EXPECT_FALSE(variables.contains("ORKA_PASSWORD"));

    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    const std::optional<int> status = first.waitForEnd();
    ASSERT_TRUE(status.has_value());
    // A program killed by SIGTERM itself would fail here; it has to catch the signal and exit. The
    // exit code below has a meaning only after a normal exit.
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

} // namespace
