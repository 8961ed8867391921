// One user's transfers paused and resumed from two programs at once: the monitor's menu, the
// application's pause button and the daemon's progress window each keep their own pause, over the
// same throttle files. Whatever two of them do, in whichever order, the files end with a rate the
// transfer tool can run at, never the pause's "-1" or nothing.
#include "BandwidthThrottle.h"
#include "DaemonPreferences.h"
#include "DistributedNotificationCenter.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "NorvaneMonitorController.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "ShellFlags.h"
#include "StateTextFile.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TestApplication.h"
#include "ThrottleFiles.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kUser = QStringLiteral("olga");

void writeDictionary(const QString& file, const QVariantMap& values) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(PropertyList::write(file, values));
}

// Olga's Orka account logged in last, its throttle file at 40 per cent, and the three programs'
// cores over her files: each is one click of its pause control.
class CrossProgramPause : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        writeDictionary(QDir::cleanPath(TSLocalizedString("OrkaUserDetails").replace("%@", kUser)),
                        {{"a", 1}});
        writeDictionary(NorvaneMonitorController::pathForApplicationFile(
                            NorvaneMonitorController::kLastUserLoginDetailsFilePath),
                        {{"NorvaneUsername", kUser}, {"Username", kUser}, {"TessaryUserName", kUser}});
        ASSERT_TRUE(DaemonPreferences(DaemonPreferences::path()).setBandwidthThrottle(false, 70));
        files = std::make_unique<ThrottleFiles>(ThrottleFiles::orkaValueFile(kUser));
        ASSERT_TRUE(files->write("40"));
        ASSERT_TRUE(files->writePause(false));

        bus = std::make_unique<PrivateBus>(root, PrivateBus::Kind::Session);
        ASSERT_FALSE(bus->address().isEmpty());
        center = std::make_unique<DistributedNotificationCenter>(
            QDBusConnection::connectToBus(bus->address(), "pause-monitor"));
        monitor = std::make_unique<NorvaneMonitorController>(
            *center, QDBusConnection::connectToBus(bus->address(), "pause-monitor"));
        monitor->start(root.path("bin/norvane-monitor"));

        daemon = std::make_unique<NorvaneDaemonController>();
        daemon->gNorvaneUserName = kUser;
        daemon->guserName = kUser;
        daemon->mIsOrkaUser = true;
        daemon->setOrkaBandwidthFileForUser(kUser);

        BandwidthThrottle::Files paths;
        paths.daemonPreferences = DaemonPreferences::path();
        paths.orkaValueFile = files->valueFile();
        paths.valueFile = files->valueFile();
        paths.pauseValueFile = files->valueFile();
        paths.interactiveFolder = root.path("interactive");
        throttle = std::make_unique<BandwidthThrottle>(flags);
        throttle->setAccount(paths, kUser, true);
    }
    void TearDown() override {
        monitor.reset();
        center.reset();
        QDBusConnection::disconnectFromBus("pause-monitor");
        qunsetenv("NORVANE_CONSOLE_USER");
    }

    std::function<void()> click(char program) {
        switch (program) {
        case 'm':
            return [this] { monitor->pauseResume(); };
        case 'a':
            return [this] { throttle->pauseResume(); };
        default:
            return [this] { daemon->pauseResume(); };
        }
    }

    TempRoot root;
    std::unique_ptr<ThrottleFiles> files;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<DistributedNotificationCenter> center;
    std::unique_ptr<NorvaneMonitorController> monitor;
    std::unique_ptr<NorvaneDaemonController> daemon;
    ShellFlags flags;
    std::unique_ptr<BandwidthThrottle> throttle;
};

} // namespace

// Each of the two programs pauses and resumes once, the second starting while the first has its
// transfers paused: m is the monitor, a the application, d the daemon's progress window.
TEST_F(CrossProgramPause, TwoProgramsPausingAndResumingLeaveARate) {
    const char* orders[] = {"mama", "maam", "amam", "amma", "mdmd", "mddm",
                            "dmdm", "dmmd", "adad", "adda", "dada", "daad"};
    for (const char* order : orders) {
        SCOPED_TRACE(order);
        for (const char* program = order; *program != '\0'; ++program)
            click (*program)();
        const std::optional<QString> value = files->read();
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(ThrottleFiles::isRate(*value)) << value->toStdString();
        EXPECT_TRUE(files->holds(*value)) << "the second engine's copy differs";
        EXPECT_EQ(StateTextFile::load(files->pauseFile()).text, "0");
        // The next order starts from the same rate, as a user would find it.
        ASSERT_TRUE(files->write("40"));
    }
}
