// The daemon's own ends besides the uninstall: the console user's return after a logout and a
// failure inside a timer. Both end the process for the service manager to start it afresh, with
// the run's backed-up files committed first. Each end runs in a forked copy of the test (the death
// tests' default style), whose files the test then reads.
#include "DaemonTestApp.h"
#include "EngineJournalWriter.h"
#include "EventWait.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include <utmpx.h>

namespace {

// The status the daemon ends with when it is to be started again.
constexpr int kRestartStatus = 75;

class DaemonEnd : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        atTheConsole(user);
        auto recording = std::make_unique<RecordingWindows>();
        windows = recording.get();
        controller.setWindows(std::move(recording));
        controller.createEngines();
        controller.gNorvaneUserName = controller.guserName = "alice";
        controller.mSessionFilePath = root.path("sessions/run.log");
    }
    void TearDown() override { qunsetenv("NORVANE_CONSOLE_USER"); }

    static void atTheConsole(const QString& name) { qputenv("NORVANE_CONSOLE_USER", name.toUtf8()); }

    // The system's login records: the user logged in on the first text console.
    void recordConsoleLogin() const {
        utmpx entry;
        std::memset(&entry, 0, sizeof entry);
        entry.ut_type = USER_PROCESS;
        std::strncpy(entry.ut_user, user.toUtf8().constData(), sizeof entry.ut_user - 1);
        std::strncpy(entry.ut_line, "tty1", sizeof entry.ut_line - 1);
        entry.ut_tv.tv_sec = 1000;
        QDir().mkpath(root.path("var/log"));
        QFile file(root.path("var/log/wtmp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(&entry), sizeof entry);
    }

    QString logoutStatePath() const {
        return controller.pathForApplicationFile(NorvaneDaemonController::kLogoutStatePath);
    }
    QVariantMap logoutEntry() const {
        const QVariantList entries = PropertyList::read(logoutStatePath()).toList();
        for (const QVariant& entry : entries)
            if (entry.toMap().value("UserName").toString() == user)
                return entry.toMap();
        return {};
    }

    // A run under way that has backed up one file whose record is still queued.
    void startRunWithAQueuedRecord() {
        controller.mIsRunning = controller.mIsBackupRunning = true;
        const QString file = root.path("home/alice/report.txt");
        QDir().mkpath(QFileInfo(file).path());
        ASSERT_TRUE(tessaryExtension::saveToFile("report", file));
        controller.insertRecordForEngine(QVariantMap{{"LDBFilePath", file}, {"LDBFileSize", 6}},
                                         controller.engineOne(), false);
        ASSERT_TRUE(controller.mJournalWriter) << "the record waits in the run's journal writer";
        ASSERT_TRUE(journals(".ibt").isEmpty());
    }
    // The run's journals of backed-up files: "*.ibt.progress" while they are written, "*.ibt"
    // once completed.
    QStringList journals(const QString& ending) const {
        const QString folder = NorvaneDaemonController::fillTemplate(
            controller.pathForApplicationFile(NorvaneDaemonController::kLDBFolder), {"alice"});
        return QDir(folder).entryList({"*" + ending}, QDir::Files);
    }
    void expectJournalsCompleted() const {
        EXPECT_TRUE(journals(".ibt.progress").isEmpty()) << "the run's backed-up files are committed first";
        EXPECT_FALSE(journals(".ibt").isEmpty());
    }

    const QString user = HostPaths::userName();
    TempRoot root;
    NorvaneDaemonController controller;
    RecordingWindows* windows = nullptr;
};

// A user who leaves during a run closes its window and the run goes on; his return ends the
// daemon, with the run's session and account kept for the daemon that starts next.
TEST_F(DaemonEnd, TheUsersReturnAfterALogoutDuringARunEndsTheDaemonWithTheRunRecorded) {
    recordConsoleLogin();
    startRunWithAQueuedRecord();
    ASSERT_TRUE(PropertyList::write(logoutStatePath(), QVariantList{QVariantMap{{"UserName", user},
                                                                                {"BackupProgressState", true},
                                                                                {"LoginState", false},
                                                                                {"LogoutState", false}}}));
    windows->progress.present();

    atTheConsole("");
    controller.checkForShowProgress();
    EXPECT_TRUE(logoutEntry().value("LogoutState").toBool());
    EXPECT_FALSE(windows->progress.isShown());
    EXPECT_TRUE(controller.isRunning());

    atTheConsole(user);
    EXPECT_EXIT(controller.checkForShowProgress(), ::testing::ExitedWithCode(kRestartStatus), "");
    const QVariantMap entry = logoutEntry();
    EXPECT_EQ(entry.value("Session").toString(), controller.mSessionFilePath);
    EXPECT_EQ(entry.value("NorvaneUser").toString(), "alice");
    EXPECT_FALSE(entry.value("LoginState").toBool() || entry.value("LogoutState").toBool());
    EXPECT_TRUE(EventWait::daemonTrace().contains("[LMode]: Statement 9"));
    expectJournalsCompleted();
}

TEST_F(DaemonEnd, AReturnAfterALogoutWithoutARunEndsTheDaemonAndRecordsNoSession) {
    ASSERT_TRUE(
        PropertyList::write(logoutStatePath(), QVariantList{QVariantMap{{"UserName", user},
                                                                        {"BackupProgressState", false},
                                                                        {"LoginState", false},
                                                                        {"LogoutState", true}}}));
    EXPECT_EXIT(controller.checkForShowProgress(), ::testing::ExitedWithCode(kRestartStatus), "");
    const QVariantMap entry = logoutEntry();
    EXPECT_FALSE(entry.contains("Session") || entry.contains("NorvaneUser"));
    EXPECT_FALSE(entry.value("LoginState").toBool() || entry.value("LogoutState").toBool());
}

TEST_F(DaemonEnd, AFailureInsideATimerEndsTheDaemonAfterCommittingTheRunsRecords) {
    startRunWithAQueuedRecord();
    EXPECT_EXIT(controller.guardedTick([] { throw std::runtime_error("the disk went away"); },
                                       "checkForShowProgress"),
                ::testing::ExitedWithCode(kRestartStatus), "");
    const QString trace = EventWait::daemonTrace();
    EXPECT_TRUE(trace.contains("[LMode]: Statement 2"));
    EXPECT_TRUE(trace.contains("checkForShowProgress failed: the disk went away"));
    expectJournalsCompleted();

    // A tick that goes well ends nothing.
    int ran = 0;
    controller.guardedTick([&ran] { ++ran; }, "checkForUpdate");
    EXPECT_EQ(ran, 1);
}

} // namespace
