#include "DistributedNotificationCenter.h"
#include "LifecycleServices.h"
#include "NorvaneforMacController.h"
#include "RecordingWindows.h"
#include "RemoteTreeModel.h"
#include "ShellWorld.h"
#include "StandinWorld.h"
#include "TestTime.h"
#include "UserDefaults.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kPassword = QStringLiteral("sync-secret");
constexpr int kWaitMs = 60000;

// The toolbar's Sync through the controller, as the windows send it, against the stand-in tool
// and service of a classic account.
class SyncShell : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        ASSERT_TRUE(world.started());
        world.putAccount("ann", world.classicAccount(kPassword));
        UserDefaults(UserDefaults::path()).setObject(false, UserDefaults::kShowSnapshots);
        controller = NorvaneforMacController::init(center, &owner);
        controller->setWindows(&windows);
        AccountSession& session = controller->session();
        session.gNorvaneUserName = "ann";
        session.gServerName = "127.0.0.1";
        session.gQuotaServerName = QString("127.0.0.1:%1").arg(world.httpsPort());
        session.gWebDAVServerName = session.gQuotaServerName;
        session.mTessaryExecutorPath = world.tool("ExecuterPath");
        controller->setCurrentTessaryUserName("ann");
        controller->setCurrentTessaryUserPassword(kPassword);
        local = QFileInfo(world.path("home/ann")).absoluteFilePath() + "/Docs";
        ASSERT_TRUE(QDir().mkpath(local));
        // A folder beside it, so that the folder's box ticked leaves its parents mixed: a parent
        // whose every child is ticked would stand for them.
        writeText(world.stored("ann", QFileInfo(local).path() + "/Other/x.txt"), "x");
    }

    RemoteTreeModel& tree() { return *windows.remoteTree; }

    // Lists the account down to the folder, one level at a time, as the outline's expansion does.
    bool listDownTo(const QString& folder) {
        static_cast<LifecycleServices*>(controller)->fetchFilesFromServer("/");
        QString path;
        for (const QString& part : folder.split('/', Qt::SkipEmptyParts)) {
            path += "/" + part;
            const bool listed = QTest::qWaitFor(
                [&] {
                    if (!windows.remoteTree || !tree().nodeAtPath(path))
                        return false;
                    const QModelIndex index = tree().indexOfNode(tree().nodeAtPath(path));
                    if (tree().canFetchMore(index))
                        tree().fetchMore(index);
                    return controller->mainWindowState().remoteBusySheet.isEmpty() &&
                           !tree().canFetchMore(index);
                },
                TestTime::scaled(kWaitMs));
            if (!listed)
                return false;
        }
        return true;
    }

    // The folder's box ticked in the outline, as the user ticks what to sync.
    void tick(const QString& path) {
        tree().setData(tree().indexOfNode(tree().nodeAtPath(path)), Qt::Checked, Qt::CheckStateRole);
    }

    bool sheetShown(const QString& context) {
        return QTest::qWaitFor(
            [&] { return !windows.sheets.isEmpty() && windows.sheets.last().context == context; },
            TestTime::scaled(kWaitMs));
    }

    StandinWorld world;
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    RecordingWindows windows;
    QObject owner;
    NorvaneforMacController* controller = nullptr;
    QString local;
};

} // namespace

// Explained, listed off the main thread, confirmed, deleted: exactly what this computer lacks.
TEST_F(SyncShell, AConfirmedSyncDeletesWhatTheComputerLacks) {
    writeText(world.stored("ann", local + "/kept.txt"), "kept");
    writeText(world.stored("ann", local + "/gone.txt"), "gone");
    writeText(local + "/kept.txt", "kept");
    ASSERT_TRUE(listDownTo(local));
    // The highlighted row is not what the user chose to sync: the ticked one is.
    controller->setSelectedRemotePath(local + "/kept.txt");
    tick(local);
    controller->performAction("onSyncButtonClick:");
    ASSERT_TRUE(sheetShown("Sync"));
    EXPECT_EQ(windows.sheets.last().defaultButton, "Continue");
    controller->sheetDidEnd(1, "Sync");
    EXPECT_EQ(controller->mainWindowState().remoteBusySheet, "Sync is in progress...");
    EXPECT_TRUE(controller->menuState().syncCleanupRunning);
    ASSERT_TRUE(sheetShown("Sync List")) << windows.sheets.last().text.toStdString();
    EXPECT_EQ(windows.sheets.last().text, local + "/gone.txt");
    controller->sheetDidEnd(1, "Sync List");
    ASSERT_TRUE(sheetShown("Sync Confirm"));
    EXPECT_TRUE(windows.sheets.last().critical);
    EXPECT_TRUE(QFileInfo::exists(world.stored("ann", local + "/gone.txt"))) << "asked twice first";
    controller->sheetDidEnd(1, "Sync Confirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(world.stored("ann", local + "/gone.txt")); },
                                TestTime::scaled(kWaitMs)));
    EXPECT_TRUE(QFileInfo::exists(world.stored("ann", local + "/kept.txt")));
    const QString session = QString::fromUtf8(fileContents(controller->sessionFilePath()));
    const qsizetype listed =
        session.indexOf("Listed below are the folder(s) selected for the 'Sync' operation:");
    EXPECT_GE(listed, 0) << session.toStdString();
    EXPECT_GT(session.indexOf(" : " + local + " \n", listed), listed) << session.toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return fileContents(controller->sessionFilePath()).contains("[Synced File(s): 1]"); },
        TestTime::scaled(kWaitMs)))
        << fileContents(controller->sessionFilePath()).toStdString();
}

// The sync is one job from its explanation to the end of its delete: while its lists wait for the
// user, a quit asks first and no backup starts, and nothing starts between what was listed and
// what is deleted. Each way out of it (No at the second question, the delete's end) ends the job.
TEST_F(SyncShell, TheSyncIsAJobUntilItsDeleteHasEnded) {
    writeText(world.stored("ann", local + "/gone.txt"), "gone");
    writeText(world.stored("ann", local + "/gone too.txt"), "gone");
    ASSERT_TRUE(listDownTo(local));
    tick(local);
    // Up to the second question; each stop on the way is a job that runs.
    const auto reachTheSecondQuestion = [&] {
        controller->performAction("onSyncButtonClick:");
        ASSERT_TRUE(sheetShown("Sync"));
        EXPECT_TRUE(controller->isJobsInProgress()) << "explained";
        controller->sheetDidEnd(1, "Sync");
        ASSERT_TRUE(sheetShown("Sync List"));
        EXPECT_TRUE(controller->isJobsInProgress()) << "listed";
        EXPECT_TRUE(controller->menuState().syncCleanupRunning);
        controller->sheetDidEnd(1, "Sync List");
        ASSERT_TRUE(sheetShown("Sync Confirm"));
        EXPECT_TRUE(controller->isJobsInProgress()) << "asked";
    };

    reachTheSecondQuestion();
    ASSERT_FALSE(HasFatalFailure());
    const qsizetype runsBefore = world.toolRuns().size();
    controller->performAction("onBackup:");
    EXPECT_FALSE(controller->menuState().backupRunning);
    windows.questions.clear();
    controller->performAction("terminate:");
    ASSERT_EQ(windows.questions.size(), 1) << "a quit asks first";
    EXPECT_TRUE(windows.questions.first().startsWith("Disconnect/Quit operation will stop the operation"));
    controller->sheetDidEnd(0, "Sync Confirm");
    EXPECT_FALSE(controller->isJobsInProgress()) << "No ends the sync";
    EXPECT_FALSE(controller->menuState().syncCleanupRunning);
    EXPECT_EQ(world.toolRuns().size(), runsBefore) << "nothing ran in between";
    EXPECT_TRUE(QFileInfo::exists(world.stored("ann", local + "/gone.txt")));

    reachTheSecondQuestion();
    ASSERT_FALSE(HasFatalFailure());
    controller->sheetDidEnd(1, "Sync Confirm");
    EXPECT_TRUE(controller->isJobsInProgress()) << "deleting";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isJobsInProgress(); }, TestTime::scaled(kWaitMs)));
    EXPECT_FALSE(QFileInfo::exists(world.stored("ann", local + "/gone.txt")));
    EXPECT_FALSE(QFileInfo::exists(world.stored("ann", local + "/gone too.txt")));
    EXPECT_TRUE(fileContents(controller->sessionFilePath()).contains("[Synced File(s): 2]"))
        << fileContents(controller->sessionFilePath()).toStdString();
}

// A folder this computer does not have is never listed: the sheet offers no Continue.
TEST_F(SyncShell, AFolderMissingHereIsNotSynced) {
    writeText(world.stored("ann", local + "/Away/a.txt"), "a");
    writeText(world.stored("ann", local + "/here.txt"), "here");
    ASSERT_TRUE(listDownTo(local + "/Away"));
    const qsizetype runsBefore = world.toolRuns().size();
    tick(local + "/Away");
    controller->performAction("onSyncButtonClick:");
    ASSERT_TRUE(sheetShown("Sync"));
    EXPECT_TRUE(windows.sheets.last().alternateButton.isEmpty());
    controller->sheetDidEnd(1, "Sync");
    EXPECT_TRUE(controller->mainWindowState().remoteBusySheet.isEmpty());
    EXPECT_EQ(world.toolRuns().size(), runsBefore);
    EXPECT_TRUE(QFileInfo::exists(world.stored("ann", local + "/Away/a.txt")));
}

// The listing's busy sheet has a Cancel: it closes the sheet at once, and the listing it stops
// offers nothing and deletes nothing, however it ends afterwards. While it lists, the sync is a job
// that runs: a quit asks first, and answered No goes on with it.
TEST_F(SyncShell, CancelOnTheListingsSheetOffersAndDeletesNothing) {
    writeText(world.stored("ann", local + "/gone.txt"), "gone");
    ASSERT_TRUE(listDownTo(local));
    // The first attempt fails with an error worth another, so the listing waits for a minute.
    QVariantMap failing = world.classicAccount(kPassword);
    failing.insert("fault", "rsync error: error in socket IO (code 10) at clientserver.c(122)");
    failing.insert("faultCount", 1);
    world.putAccount("ann", failing);
    const qsizetype runsBefore = world.toolRuns().size();
    tick(local);
    controller->performAction("onSyncButtonClick:");
    ASSERT_TRUE(sheetShown("Sync"));
    controller->sheetDidEnd(1, "Sync");
    const MainWindowState& window = controller->mainWindowState();
    EXPECT_EQ(window.remoteBusySheet, "Sync is in progress...");
    ASSERT_EQ(window.remoteBusyCancelAction, "cancelSyncOperation:");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return world.toolRuns().size() > runsBefore; }, TestTime::scaled(kWaitMs)));
    EXPECT_TRUE(controller->isJobsInProgress());
    controller->performAction("terminate:");
    ASSERT_EQ(windows.questions.size(), 1);
    EXPECT_TRUE(windows.questions.first().startsWith("Disconnect/Quit operation will stop the operation"));
    EXPECT_TRUE(controller->menuState().syncCleanupRunning) << "No keeps the sync going";

    const qsizetype sheetsBefore = windows.sheets.size();
    controller->performAction(window.remoteBusyCancelAction);
    EXPECT_EQ(window.remoteBusySheet, "");
    EXPECT_EQ(window.remoteBusyCancelAction, "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->menuState().syncCleanupRunning; },
                                TestTime::scaled(20000)));
    EXPECT_FALSE(controller->isJobsInProgress());
    // Long enough for a listing that went on to try again and answer.
    QTest::qWait(1000);
    EXPECT_EQ(windows.sheets.size(), sheetsBefore) << windows.sheets.last().context.toStdString();
    EXPECT_EQ(world.toolRuns().size(), runsBefore + 1);
    EXPECT_TRUE(QFileInfo::exists(world.stored("ann", local + "/gone.txt")));
    EXPECT_TRUE(window.remoteBusySheet.isEmpty());
}
