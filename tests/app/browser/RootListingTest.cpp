#include "DistributedNotificationCenter.h"
#include "MultipleMacController.h"
#include "MultipleMacState.h"
#include "NorvaneforMacController.h"
#include "RecordingWindows.h"
#include "RemoteListingJob.h"
#include "RemoteRows.h"
#include "RemoteTreeModel.h"
#include "ShellWorld.h"
#include "SimpleNodeData.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestTime.h"

#include <QDBusConnection>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The application's core against the account service's stand-in, as after a classic login.
class RootListingWorld : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        ASSERT_TRUE(world.started());
        world.putAccount("alice", world.classicAccount("p&#+w"));
        writeText(world.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Office Mac (2)\"\n");
        writeText(world.stored("alice", "OFFICEMAC_MAC/report.txt"), "kept\n");
        writeText(world.stored("alice", "Documents/a.txt"), "a\n");
    }
    RemoteAccount account(const QString& password = "p&#+w") const {
        RemoteAccount account;
        account.quotaServer = QString("127.0.0.1:%1").arg(world.httpsPort());
        account.accountUser = "alice";
        account.storageUser = "alice";
        account.storagePassword = password;
        return account;
    }
    // A folder's listing as a job of the window's thread brings it.
    RemoteListingJob::Result listed(const QString& path, RemoteListingJob::Purpose purpose,
                                    const QString& password = "p&#+w") const {
        RemoteListingJob job(account(password), path, nullptr, purpose);
        QSignalSpy finished(&job, &RemoteListingJob::finished);
        job.start();
        EXPECT_TRUE(finished.wait(60000)) << password.toStdString();
        if (finished.isEmpty())
            return {};
        return finished.first().at(0).value<RemoteListingJob::Result>();
    }
    // The names of the top folder as the browser's listing brings them.
    QStringList listedNames(const QString& password = "p&#+w") const {
        const RemoteListingJob::Result result = listed("/", RemoteListingJob::Purpose::Browse, password);
        EXPECT_EQ(result.outcome, RemoteListingJob::Outcome::Listed) << password.toStdString();
        return result.names;
    }
    // The application's core as after a classic login of alice, its windows recorded when asked.
    NorvaneforMacController* loggedIn(bool recordWindows) {
        NorvaneforMacController* controller = NorvaneforMacController::init(center, &owner);
        if (recordWindows)
            controller->setWindows(&windows);
        AccountSession& session = controller->session();
        session.gNorvaneUserName = "alice";
        session.guserName = "alice";
        session.gPasswordString = "p&#+w";
        session.gQuotaServerName = account().quotaServer;
        return controller;
    }

    StandinWorld world;
    // The controller, a child of the owner, goes before the windows it draws in.
    RecordingWindows windows;
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
};

TEST_F(RootListingWorld, TheTopFolderIsListedOffTheWindowsThreadAndARefusalIsNoListing) {
    for (const auto& [password, listed] :
         QList<std::pair<QString, bool>>{{"p&#+w", true}, {"wrong", false}}) {
        QStringList names = listedNames(password);
        names.sort();
        const QStringList expected = listed ? QStringList{"Documents", "OFFICEMAC_MAC"} : QStringList();
        EXPECT_EQ(names, expected) << password.toStdString();
    }
}

// The browser's listing hands the window's thread its rows made, as the outline's model would
// make them of the entries a collecting listing gives, and their names; the collecting listing
// makes no rows.
TEST_F(RootListingWorld, TheBrowsersListingHandsOverItsRowsMade) {
    writeText(world.stored("alice", "Documents/Sub/b.txt"), "b\n");
    writeText(world.stored("alice", "Documents/.hidden"), "h\n");
    for (const QString path : {"/", "/Documents"}) {
        const RemoteListingJob::Result collected = listed(path, RemoteListingJob::Purpose::Collect);
        ASSERT_EQ(collected.entries.size(), 2) << path.toStdString();
        EXPECT_EQ(collected.names.size(), 2) << path.toStdString();
        EXPECT_TRUE(collected.rows.isEmpty());
        const RemoteListingJob::Result result = listed(path, RemoteListingJob::Purpose::Browse);
        EXPECT_TRUE(result.entries.isEmpty()) << "the browser takes rows, not records";
        QStringList names = result.names;
        QStringList collectedNames = collected.names;
        names.sort();
        collectedNames.sort();
        EXPECT_EQ(names, collectedNames) << path.toStdString();
        const QString parent = path == "/" ? QString() : path;
        const QList<TreeNode::Ptr> expected = parent.isEmpty()
                                                  ? RemoteRows::ofRoot(collected.entries)
                                                  : RemoteRows::ofFolder(parent, collected.entries);
        ASSERT_EQ(result.rows.size(), expected.size()) << path.toStdString();
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(result.rows.at(i)->nodePath(), expected.at(i)->nodePath());
            EXPECT_EQ(result.rows.at(i)->simpleNodeData()->isGroup(),
                      expected.at(i)->simpleNodeData()->isGroup());
            EXPECT_EQ(result.rows.at(i)->fileSize(), expected.at(i)->fileSize());
            EXPECT_EQ(result.rows.at(i)->modDate(), expected.at(i)->modDate());
        }
    }
}

TEST_F(RootListingWorld, AnUndecidedAccountHoldingThisComputersFolderIsSwitchedOnAndADecidedOneIsNot) {
    const QStringList records = listedNames();
    ASSERT_EQ(records.size(), 2);
    NorvaneforMacController* controller = loggedIn(false);
    const MultipleMacState state(MultipleMacState::path());
    ASSERT_TRUE(state.setDisabled("bob"));

    controller->multipleMac().checkForMultiplePCFlag(records);
    EXPECT_EQ(state.entryFor("alice").choice, MultipleMacState::Choice::On);
    EXPECT_EQ(state.entryFor("alice").folderName, "OFFICEMAC_MAC");
    EXPECT_EQ(state.entryFor("bob").choice, MultipleMacState::Choice::Off);

    ASSERT_TRUE(state.setDisabled("alice"));
    controller->multipleMac().checkForMultiplePCFlag(records);
    EXPECT_EQ(state.entryFor("alice").choice, MultipleMacState::Choice::Off) << "the user's own choice stays";
}

// The sync clean-up and a snapshot's restore only collect a folder's contents: its children's
// paths; a failure goes to the session log, which the browser's listing leaves to its alert.
TEST_F(RootListingWorld, AListingThatOnlyCollectsGivesTheChildrensPathsAndLogsAFailure) {
    writeText(world.stored("alice", "OFFICEMAC_MAC/Sub/x.txt"), "x\n");
    RemoteListingJob listed(account(), "/OFFICEMAC_MAC", nullptr, RemoteListingJob::Purpose::Collect);
    QSignalSpy finished(&listed, &RemoteListingJob::finished);
    listed.start();
    ASSERT_TRUE(finished.wait(60000));
    QStringList paths =
        RemoteListingJob::childPaths(finished.first().at(0).value<RemoteListingJob::Result>());
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"/OFFICEMAC_MAC/Sub", "/OFFICEMAC_MAC/report.txt"}));

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    RemoteAccount unreachable = account();
    unreachable.quotaServer = QString("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const QString sessionLog = TSLocalizedString("InteractiveSessionLog");
    for (const auto purpose : {RemoteListingJob::Purpose::Browse, RemoteListingJob::Purpose::Collect}) {
        QFile::remove(sessionLog);
        RemoteListingJob failing(unreachable, "/OFFICEMAC_MAC", nullptr, purpose);
        QSignalSpy failed(&failing, &RemoteListingJob::finished);
        failing.start();
        ASSERT_TRUE(failed.wait(60000));
        EXPECT_EQ(failed.first().at(0).value<RemoteListingJob::Result>().outcome,
                  RemoteListingJob::Outcome::TransportFailure);
        QFile log(sessionLog);
        const bool logged =
            log.open(QIODevice::ReadOnly) && log.readAll().contains("Couldn't retrieve file/folder");
        EXPECT_EQ(logged, purpose == RemoteListingJob::Purpose::Collect);
    }
}

// An account of the per-computer layout backs up into this computer's folder from the first
// listing of its top on; a folder it already backs up into stays.
TEST_F(RootListingWorld, APerComputerAccountTakesThisComputersFolderAtItsFirstListing) {
    NorvaneforMacController* controller = loggedIn(true);
    controller->session().mIsNewUser = true;
    const MultipleMacState state(MultipleMacState::path());
    QFile::remove(state.filePath());
    const auto listRoot = [&] {
        QSignalSpy reset(windows.remoteTree, &QAbstractItemModel::modelReset);
        static_cast<LifecycleServices*>(controller)->fetchFilesFromServer("/");
        return reset.wait(60000);
    };

    ASSERT_TRUE(listRoot());
    EXPECT_EQ(state.entryFor("alice").choice, MultipleMacState::Choice::On);
    EXPECT_EQ(state.entryFor("alice").folderName, "OfficeMac") << "no \"_MAC\" in this layout";
    EXPECT_TRUE(static_cast<LifecycleServices*>(controller)->isMultipleMacEnabled());

    ASSERT_TRUE(state.setEnabled("alice", "Studio"));
    ASSERT_TRUE(listRoot());
    EXPECT_EQ(state.entryFor("alice").folderName, "Studio");
}

// The listing of the top folder after a login becomes the remote outline's rows; an expanded
// folder asks the controller for its own listing.
TEST_F(RootListingWorld, TheTopFolderFillsTheRemoteOutline) {
    NorvaneforMacController* controller = loggedIn(true);
    ASSERT_NE(windows.remoteTree, nullptr);
    RemoteTreeModel& tree = *windows.remoteTree;

    // As the window's opening asks for it.
    static_cast<LifecycleServices*>(controller)->fetchFilesFromServer("/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.rowCount() == 2; }, TestTime::scaled(60000)));
    EXPECT_EQ(tree.index(0, RemoteTreeModel::NameColumn).data().toString(), "OFFICEMAC_MAC");
    EXPECT_EQ(tree.index(1, RemoteTreeModel::NameColumn).data().toString(), "Documents");
    EXPECT_EQ(tree.rowIconOf(*tree.nodeAtPath("/OFFICEMAC_MAC")).kind, RowIcon::Kind::Computer);
    EXPECT_EQ(tree.index(1, RemoteTreeModel::CheckColumn).data(RemoteTreeModel::kPathRole), "/Documents");

    QSignalSpy wanted(&tree, &RemoteTreeModel::childrenWanted);
    tree.fetchMore(tree.index(1, RemoteTreeModel::CheckColumn));
    EXPECT_EQ(wanted.size(), 1);
}

} // namespace
