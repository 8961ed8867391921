// The programs of the unpacked package run from wherever the tree lies: without NORVANE_RESOURCES
// and NORVANE_BIN they find their configuration table beside themselves (<bin>/../share/norvane),
// do their start-up work in the places it names, and stop on SIGTERM in order, within two
// seconds, with status 0. The monitor's login item takes the place of the installed autostart
// entry, so that one monitor starts at login.

#include "EventWait.h"
#include "HostPaths.h"
#include "LoginItems.h"
#include "PackagingTools.h"
#include "PrivateBus.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

class UnpackedPrograms : public testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        const QString package = packageFile();
        ASSERT_FALSE(package.isEmpty()) << "the step Packaging.BuildPackage makes the package";
        tree = root.path("unpacked ø");
        const ToolRun unpack = runTool("dpkg-deb", {"-x", package, tree});
        ASSERT_TRUE(unpack.succeeded()) << unpack.report();
        // This process reads the unpacked table to know where the programs write; they are not told.
        qputenv("NORVANE_RESOURCES", QFile::encodeName(tree + "/usr/share/norvane"));
        bus = std::make_unique<PrivateBus>(root, PrivateBus::Kind::Session);
        ASSERT_FALSE(bus->address().isEmpty());
        QDir().mkpath(root.path("work"));
    }

    // The program of the tree with the environment of a user's session, but for the test's root,
    // bus and console user; its working folder is a scratch one, so a path it could not look up
    // lands nowhere that matters.
    void start(QProcess& process, const QString& program) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("NORVANE_RESOURCES");
        environment.remove("NORVANE_BIN");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("NORVANE_CONSOLE_USER", HostPaths::userName());
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + root.path("no-system-bus"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(root.path("work"));
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(tree + "/usr/bin/" + program, {});
        ASSERT_TRUE(process.waitForStarted(10000)) << program.toStdString();
    }

    // SIGTERM, then an orderly end: status 0 within two seconds.
    static void expectCleanStop(QProcess& process) {
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    TempRoot root;
    QString tree;
    std::unique_ptr<PrivateBus> bus;
};

TEST_F(UnpackedPrograms, StartWithTheirTablesBesideThemAndStopOnRequest) {
    const struct {
        const char* program;
        // What the program's start-up writes at a place its table names.
        std::function<bool()> started;
    } programs[] = {
        {"norvane-daemon", [] { return textOf(TSLocalizedString("SchedulerState")) == "0"; }},
        {"norvane-monitor",
         [] { return textOf(TSLocalizedString("MonitorTraceFilePath")).contains("Exit of awakeFromNib"); }},
        {"norvane",
         [] {
             return textOf(TSLocalizedString("InteractiveTraceFilePath"))
                 .contains("called from init function");
         }},
        {"norvane-webmanagement",
         [] { return textOf(TSLocalizedString("WebManagementLogFilePath")).contains("WMController::init"); }},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        QProcess process;
        start(process, p.program);
        EXPECT_TRUE(EventWait::until(p.started, 60000));
        expectCleanStop(process);
    }
}

TEST_F(UnpackedPrograms, TheMonitorsLoginItemTakesThePlaceOfTheInstalledAutostartEntry) {
    const QString installed = tree + "/etc/xdg/autostart/norvane-monitor.desktop";
    ASSERT_TRUE(QFileInfo::exists(installed));
    QProcess monitor;
    start(monitor, "norvane-monitor");
    ASSERT_TRUE(EventWait::until(
        [] { return !LoginItems::list().value_or(QList<LoginItems::Item>()).isEmpty(); }, 60000));
    const QList<LoginItems::Item> items = LoginItems::list().value_or(QList<LoginItems::Item>());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(QFileInfo(items.first().entryPath).fileName(), QFileInfo(installed).fileName());
    EXPECT_EQ(items.first().programPath, tree + "/usr/bin/norvane-monitor");
    expectCleanStop(monitor);
}

} // namespace
