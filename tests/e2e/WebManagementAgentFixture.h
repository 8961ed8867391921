#pragma once

#include "EventWait.h"
#include "HostPaths.h"
#include "MultipleMacState.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

// The installed agent program of the desktop user "alice" against the stand-in site: her login
// details, her machine's folder name and a private session bus are in place before it starts.
inline const QString kMachine = QStringLiteral("Studio__MAC");

// The multiple-computer state that has the agent serve the user as kMachine while the folder is
// switched off, so that the application's runs go to the account's top: two engines making one
// computer folder at once is not what the tests of the agent look at.
inline QVariantMap agentMachineOnly(const QString& user) {
    return {{user, QVariantMap{{MultipleMacState::kEnableMultipleMacBackup, MultipleMacState::kOff},
                               {MultipleMacState::kMultipleMacFolderName, "Studio (2)"}}}};
}

class WebManagementEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_e2e";
            static char* argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
        ASSERT_TRUE(world.started());
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<PrivateBus>(world.root(), PrivateBus::Kind::Session);
        ASSERT_FALSE(bus->address().isEmpty());
        qputenv(bus->environmentVariable(), bus->address().toUtf8());
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        world.putAccount("alice", world.classicAccount("pa ss&w+rd"));
        PropertyList::write(HostPaths::homeFolder() + "/.config/norvane/LastLoginDetails.plist",
                            QVariantMap{{"NorvaneUsername", "alice"},
                                        {"NorvanePassword", tessaryExtension::encryptedString("pa ss&w+rd")},
                                        {"alice", "www5.norvane.test"}});
        PropertyList::write(dataFolder() + "/Status/MultipleComputerState.plist",
                            QVariantMap{{"alice", QVariantMap{{"EnableMultipleMacBackupKey", "1"},
                                                              {"MultipleMacFolderName", "Studio (2)"}}}});
    }
    void TearDown() override {
        stop();
        qunsetenv("NORVANE_CONSOLE_USER");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    static QString dataFolder() { return HostPaths::applicationSupportFolder(); }
    static QString statePath() { return dataFolder() + "/WebManagement/State.plist"; }
    static QString errorPath() { return dataFolder() + "/WebManagement/Errors.plist"; }
    static QString trace() {
        return QString::fromUtf8(fileContents(dataFolder() + "/Logs/Traces/webmanagement-trace.log"));
    }
    WebManagementQueue queue() const { return world.webManagementQueue("alice", kMachine); }

    void start() {
        agent = std::make_unique<QProcess>();
        agent->setProcessChannelMode(QProcess::ForwardedChannels);
        agent->start(NORVANE_WEBMANAGEMENT_PROGRAM, QStringList{});
        ASSERT_TRUE(agent->waitForStarted(10000));
    }
    // SIGTERM ends the agent with status 0, its worker joined in time.
    void stop() {
        if (!agent || agent->state() == QProcess::NotRunning)
            return;
        QElapsedTimer timer;
        timer.start();
        ::kill(pid_t(agent->processId()), SIGTERM);
        EXPECT_TRUE(agent->waitForFinished(15000));
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(agent->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(agent->exitCode(), 0);
    }
    QVariantList acceptedPosts() const {
        QVariantList accepted;
        for (const QVariant& post : queue().posts()) {
            if (post.toMap().value("accepted").toBool())
                accepted << post;
        }
        return accepted;
    }

    StandinWorld world;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<QProcess> agent;
};
