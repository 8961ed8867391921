#include "ClearKeyFile.h"
#include "DistributedNotificationCenter.h"
#include "EventWait.h"
#include "HostPaths.h"
#include "PathTemplate.h"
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
#include <QFileInfo>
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
        QDir(shots()).removeRecursively();
        qputenv("NORVANE_SHOT_FOLDER", shots().toUtf8());
        monitor = std::make_unique<DistributedNotificationCenter>(
            QDBusConnection::connectToBus(desktop->busAddress(), "monitor"));
        QObject::connect(monitor.get(), &DistributedNotificationCenter::notificationReceived,
                         [this](const QString& name, const QString&) { posted << name; });
    }
    void TearDown() override {
        monitor.reset();
        QDBusConnection::disconnectFromBus("monitor");
        desktop.reset();
        qunsetenv("NORVANE_SHOT_FOLDER");
    }

    // Under the build folder, for a person to look at; a folder per test, since the tests run side
    // by side and each waits for its own program's shots.
    static QString shots() {
        return QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/app-program/" +
               QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    QString trace() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    }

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
    ASSERT_TRUE(EventWait::until([&] { return QImage(loginShot).width() > 100; }, 30000));
    const QImage login(loginShot);
    EXPECT_EQ(login.pixelColor(2, login.height() - 3), QColor(221, 226, 234));

    QProcess second;
    second.start(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(EventWait::until([&] { return trace().contains("Activated by a second start"); }, 20000));
    EXPECT_TRUE(first.isRunning());

    // The scheduler command of other programs reaches the running one.
    QDBusConnection::connectToBus(desktop->busAddress(), "monitor")
        .asyncCall(QDBusMessage::createMethodCall("org.norvane.Application", "/Application",
                                                  "org.norvane.Application", "ManageSchedules"));
    EXPECT_TRUE(EventWait::until([&] { return trace().contains("manageSchedules"); }, 20000));

    QFile environment(QString("/proc/%1/environ").arg(first.pid()));
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    const QByteArray variables = environment.readAll();
    EXPECT_FALSE(variables.contains("RSYNC_PASSWORD"));
    EXPECT_FALSE(variables.contains("ORKA_PASSWORD"));

    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    const std::optional<int> status = first.waitForEnd();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// A killed application leaves the clear keys of its key check behind; its next start removes
// them. A key file of the daemon's running backup stays, and a second start, which hands over
// to the running instance, takes nothing from under that instance's tool.
TEST_F(ApplicationProgram, ItsStartRemovesTheClearKeysItLeftAndNoOtherOnes) {
    const QString folder = HostPaths::applicationSupportFolder() + "/alice";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(tessaryExtension::saveToFile(tessaryExtension::encryptedString("secret-key"),
                                             folder + "/K7M3Q9T2W5X1Z4B8"));
    // Kept out of its object's way, so that the file stays as a killed process leaves it.
    const auto leave = [](ClearKeyFile file) {
        const QString path = file.path();
        EXPECT_TRUE(QFile::rename(path, path + ".kept"));
        file.remove();
        EXPECT_TRUE(QFile::rename(path + ".kept", path));
        return path;
    };
    const QString typed = leave(ClearKeyFile::withKey(
        "secret-key",
        QDir::cleanPath(PathTemplate::fill(TSLocalizedString("TempEncryptionKeyPath"), {"alice"}))));
    const QString session = leave(ClearKeyFile::forStoredKey("alice", ClearKeyFile::Owner::Application));
    const QString daemon = leave(ClearKeyFile::forStoredKey("alice", ClearKeyFile::Owner::Daemon));
    for (const QString& path : {typed, session, daemon})
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    TestChild first(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(EventWait::until([&] { return QImage(shots() + "/login-window.png").width() > 100; }, 30000));
    EXPECT_FALSE(QFileInfo::exists(typed));
    EXPECT_FALSE(QFileInfo::exists(session));
    EXPECT_TRUE(QFileInfo::exists(daemon));

    const QString running = leave(ClearKeyFile::forStoredKey("alice", ClearKeyFile::Owner::Application));
    QProcess second;
    second.start(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(daemon));

    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    EXPECT_TRUE(first.waitForEnd().has_value());
    QFile::remove(running);
}

} // namespace
