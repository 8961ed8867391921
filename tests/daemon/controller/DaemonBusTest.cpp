// The two commands other programs send the daemon over the session bus, through a bus of the
// test's own: the session bus connection is made once per process, so every case runs in a
// process of its own (as CTest runs them) and points DBUS_SESSION_BUS_ADDRESS at its bus first.
#include "DaemonScriptingAdaptor.h"
#include "DaemonTestApp.h"
#include "EventWait.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

const QString kCallerConnection = QStringLiteral("other-program");

class DaemonBus : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<PrivateBus>(root);
        ASSERT_FALSE(bus->address().isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        controller = std::make_unique<NorvaneDaemonController>();
        auto recording = std::make_unique<RecordingWindows>();
        windows = recording.get();
        controller->setWindows(std::move(recording));
        ASSERT_TRUE((new DaemonScriptingAdaptor(controller.get()))->registerOnSessionBus());
    }
    void TearDown() override {
        controller.reset();
        qunsetenv("NORVANE_CONSOLE_USER");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // Calls the method as another program does: from a connection and a thread of its own, while
    // the daemon's event loop serves the call. False when the call failed.
    bool callDaemon(const QString& method) const {
        const QString address = bus->address();
        std::atomic<bool> done{false};
        bool replied = false;
        std::unique_ptr<QThread> caller(QThread::create([&] {
            {
                const QDBusConnection connection = QDBusConnection::connectToBus(address, kCallerConnection);
                QDBusInterface daemon("org.norvane.Daemon", "/Daemon", "org.norvane.Daemon", connection);
                replied = daemon.isValid() && daemon.call(method).type() == QDBusMessage::ReplyMessage;
            }
            QDBusConnection::disconnectFromBus(kCallerConnection);
            done = true;
        }));
        caller->start();
        const bool finished = EventWait::until([&done] { return done.load(); });
        caller->wait();
        return finished && replied;
    }

    // A scheduled run under way whose user sees its progress.
    void startRun() const {
        controller->mIsRunning = controller->mIsBackupRunning = true;
        ASSERT_TRUE(
            PropertyList::write(controller->pathForApplicationFile(NorvaneDaemonController::kLogoutStatePath),
                                QVariantList{QVariantMap{{"UserName", HostPaths::userName()},
                                                         {"BackupProgressState", true},
                                                         {"LoginState", false},
                                                         {"LogoutState", false}}}));
    }

    TempRoot root;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<NorvaneDaemonController> controller;
    RecordingWindows* windows = nullptr;
};

TEST_F(DaemonBus, ShowProgressShowsTheRunsWindowAndKeepsThePreference) {
    startRun();
    ASSERT_TRUE(callDaemon("ShowProgress"));
    EXPECT_TRUE(windows->progress.isShown());
    EXPECT_TRUE(PropertyList::readDictionary(
                    controller->pathForApplicationFile(NorvaneDaemonController::kDeamonPreferencePath))
                    .value("ShowProgressForScheduledJob")
                    .toBool());
}

TEST_F(DaemonBus, CancelBackupCancelsTheRunAndClosesItsWindow) {
    startRun();
    windows->progress.present();
    ASSERT_TRUE(callDaemon("CancelBackup"));
    EXPECT_TRUE(controller->mIsBackupCancel);
    EXPECT_FALSE(controller->isBackupRunning());
    EXPECT_FALSE(windows->progress.isShown());
    EXPECT_TRUE(tessaryExtension::loadStringFromFile(TSLocalizedString("ScheduledBackupLog"))
                    .contains("Backup canceled"));
}

} // namespace
