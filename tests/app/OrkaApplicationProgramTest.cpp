/*
 * Runs the built application as a child process on a private display and judges it from outside,
 * by the pictures, property lists and tool runs it leaves behind. The order matters: the account,
 * the remembered login and the picture folder are all in place before the child starts.
 */
#include "EventWait.h"
#include "HostPaths.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "XDesktopSession.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The built program on an X display of the test's own, against the stand-in services: a
// remembered login of an Orka account on the default key goes straight to the main window.
TEST(OrkaApplicationProgram, ARememberedDefaultKeyAccountLogsInToTheMainWindow) {
    if (!XDesktopSession::isAvailable())
        GTEST_SKIP() << "dbus-daemon or Xvfb is not installed";
    // Qt keeps references to argc and argv, so they must outlive the application object.
    int argc = 1;
    char name[] = "test_app";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    StandinWorld world;
    ASSERT_TRUE(world.started());
    QVariantMap account = world.orkaAccount("pw");
    // 10 * 1024 * 1024 * 1024 bytes, too large for 32 bits, hence the qint64.
    account.insert("quotaBytes", qint64(10737418240));
    world.putAccount("bob", account);
    writeText(world.stored("bob", "/Users/bob/report.txt"), QByteArray(2048, 'r'));
    const QString last = QDir::cleanPath(
        PathTemplate::fill(TSLocalizedString("LastUserLoginDetailsFilePath"), {HostPaths::homeFolder()}));
    // The encrypted password must be the one the account was made with, or the login cannot
    // succeed.
    ASSERT_TRUE(
        PropertyList::write(last, QVariantMap{{"NorvaneUsername", "bob"},
                                              {"NorvanePassword", tessaryExtension::encryptedString("pw")},
                                              {"Username", "bob"},
                                              {"Password", tessaryExtension::encryptedString("pw")},
                                              {"RememberDetails", 1},
                                              {"ConnectOnLogin", 1}}));
    XDesktopSession desktop(world.root());
    ASSERT_TRUE(desktop.started());
    const QString shots = QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/orka-program";
    // A main-window.png left from an earlier run would end the wait below at once, and an old
    // login-window.png would fail its check.
    QDir(shots).removeRecursively();
    qputenv("NORVANE_SHOT_FOLDER", shots.toUtf8());

    TestChild program(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(program.started());
    const QString mainShot = shots + "/main-window.png";
    // A missing or unreadable picture loads with width 0, so the wait goes on until a real one is
    // there.
    EXPECT_TRUE(EventWait::until([&] { return QImage(mainShot).width() > 100; }, 60000))
        << tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
               .right(2000)
               .toStdString();
    EXPECT_EQ(PropertyList::readDictionary(
                  QDir::cleanPath(PathTemplate::fill(TSLocalizedString("DefaultKeyPath"), {"bob"})))
                  .value("bob"),
              "DEFAULT");
    EXPECT_FALSE(QFileInfo::exists(shots + "/login-window.png")) << "the login went ahead at once";
    // value(0) gives an empty entry when no tool ran, so the check fails without reading past the
    // end.
    EXPECT_TRUE(world.toolRuns().value(0).contains("--calc-quota"));

    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    EXPECT_TRUE(program.waitForEnd().has_value());
    // The variable belongs to the test process and would otherwise reach later tests.
    qunsetenv("NORVANE_SHOT_FOLDER");
}

} // namespace
