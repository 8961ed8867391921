#include "AccountChangeController.h"
#include "DaemonRequestFile.h"
#include "DistributedNotificationCenter.h"
#include "LifecycleServices.h"
#include "NorvaneforMacController.h"
#include "QuotaFile.h"
#include "RecordingWindows.h"
#include "RemoteTreeModel.h"
#include "RenameRequest.h"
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

const QString kPassword = QStringLiteral("p&+#%w");
constexpr int kWaitMs = 60000;

// The browser's delete through the controller, as the windows send it, against the stand-in
// service of a classic account.
class AccountChangesShell : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        ASSERT_TRUE(world.started());
        world.putAccount("ann", world.classicAccount(kPassword));
        writeText(world.stored("ann", "Documents/big.bin"), QByteArray(2 * 1024 * 1024, 'b'));
        writeText(world.stored("ann", "Documents/keep.txt"), "keep");
        UserDefaults(UserDefaults::path()).setObject(false, UserDefaults::kShowSnapshots);
        controller = NorvaneforMacController::init(center, &owner);
        controller->setWindows(&windows);
        AccountSession& session = controller->session();
        session.gNorvaneUserName = "ann";
        session.gQuotaServerName = QString("127.0.0.1:%1").arg(world.httpsPort());
        session.gWebDAVServerName = session.gQuotaServerName;
        controller->setCurrentTessaryUserName("ann");
        controller->setCurrentTessaryUserPassword(kPassword);
    }

    RemoteTreeModel& tree() { return *windows.remoteTree; }
    const QString& busySheet() const { return controller->mainWindowState().remoteBusySheet; }

    bool listDocuments() {
        static_cast<LifecycleServices*>(controller)->fetchFilesFromServer("/");
        if (!QTest::qWaitFor([&] { return busySheet().isEmpty() && tree().nodeAtPath("/Documents"); },
                             TestTime::scaled(kWaitMs)))
            return false;
        return QTest::qWaitFor(
            [&] {
                const QModelIndex documents = tree().indexOfNode(tree().nodeAtPath("/Documents"));
                if (tree().canFetchMore(documents))
                    tree().fetchMore(documents);
                return busySheet().isEmpty() && tree().nodeAtPath("/Documents/big.bin");
            },
            TestTime::scaled(kWaitMs));
    }

    QString quotaFile() const {
        return controller->pathForApplicationFile(NorvaneforMacController::kUserDetailsPath);
    }

    StandinWorld world;
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    RecordingWindows windows;
    QObject owner;
    NorvaneforMacController* controller = nullptr;
};

} // namespace

// A confirmed delete removes the item from the account, the tree and the used quota (never
// below nothing), and asks the daemon to bring its database up to date. A folder lowers the quota
// by what it holds, as the account's size script counts it.
TEST_F(AccountChangesShell, AConfirmedDeleteLeavesTheAccountTheTreeAndTheQuota) {
    constexpr qsizetype kMegabyte = 1024 * 1024;
    struct Case {
        const char* label;
        const char* chosen;
        qsizetype bigBytes;
        double usedBefore;
        double usedAfter;
    };
    // keep.txt holds 4 bytes: with it the folder holds exactly 10 MB.
    const Case cases[] = {{"file, room", "/Documents/big.bin", 2 * kMegabyte, 10, 8},
                          {"file, less used than deleted", "/Documents/big.bin", 2 * kMegabyte, 1, 0},
                          {"folder of 10 MB", "/Documents", 10 * kMegabyte - 4, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const bool folder = QString(c.chosen) == "/Documents";
        writeText(world.stored("ann", "Documents/big.bin"), QByteArray(c.bigBytes, 'b'));
        ASSERT_TRUE(listDocuments());
        QDir().mkpath(QFileInfo(quotaFile()).path());
        ASSERT_TRUE(QuotaFile(quotaFile()).store(100, c.usedBefore));
        controller->setSelectedRemotePath(c.chosen);
        controller->performAction("deleteRemoteFolder:");
        ASSERT_FALSE(windows.sheets.isEmpty());
        EXPECT_EQ(windows.sheets.last().context, "Delete");
        EXPECT_TRUE(windows.sheets.last().critical);
        controller->sheetDidEnd(1, "Delete");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !QFileInfo::exists(world.stored("ann", "Documents/big.bin")); },
                            TestTime::scaled(kWaitMs)));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return busySheet().isEmpty() && !tree().nodeAtPath("/Documents/big.bin"); },
                            TestTime::scaled(kWaitMs)));
        EXPECT_EQ(tree().nodeAtPath("/Documents/keep.txt") != nullptr, !folder);
        EXPECT_EQ(QFileInfo::exists(world.stored("ann", "Documents/keep.txt")), !folder);
        EXPECT_NEAR(QuotaFile(quotaFile()).read().used, c.usedAfter, 1e-6);
        // The daemon is told once the deletions' journal is complete, which may come after the listing.
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return DaemonRequestFile(DaemonRequestFile::path()).pendingUsers().contains("ann"); },
            TestTime::scaled(kWaitMs)));
    }
}

// Rename is an Orka operation: the sheet opens with the item's name; a name that is a path is
// refused with an alert before any tool runs.
TEST_F(AccountChangesShell, RenameOpensTheSheetAndRefusesAPathName) {
    controller->session().mIsOrkaUser = true;
    controller->setSelectedRemotePath("/Documents/keep.txt");
    controller->performAction("onRename:");
    EXPECT_TRUE(windows.calls.contains("showRenameSheet keep.txt"));
    const qsizetype runsBefore = world.toolRuns().size();
    for (const QString& typed : {QString("x/y"), QString(".."), QString(".")}) {
        controller->accountChanges().renameSelectedRemoteItem(typed);
        ASSERT_FALSE(windows.sheets.isEmpty());
        EXPECT_EQ(windows.sheets.last().text, RenameRequest::kRefusedAlert);
    }
    QTest::qWait(100);
    EXPECT_EQ(world.toolRuns().size(), runsBefore);
    EXPECT_EQ(busySheet(), "");
}
