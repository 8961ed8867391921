#include "ApplicationPreferences.h"
#include "DisconnectServices.h"
#include "DistributedNotificationCenter.h"
#include "LifecycleServices.h"
#include "NorvaneforMacController.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "RecordingWindows.h"
#include "RemoteBrowser.h"
#include "RemoteBrowserAlerts.h"
#include "RemoteFolderSizeJob.h"
#include "RemoteMenuModel.h"
#include "RemoteTreeModel.h"
#include "RestoreSetModel.h"
#include "ShellWorld.h"
#include "SnapshotChildrenJob.h"
#include "SnapshotSwitchJob.h"
#include "StandinWorld.h"
#include "TestTime.h"
#include "UserDefaults.h"

#include <QAbstractItemModelTester>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Holds characters with a meaning of their own in a form body, so a request that failed to escape
// them would send a different password.
const QString kPassword = QStringLiteral("p&+#%w");
// An upper limit: a wait ends as soon as its condition holds, so only a failing one takes this
// long.
constexpr int kWaitMs = 60000;

// Names come in row order, so comparing the lists checks the sorting as well. Without a parent the
// top level is read.
QStringList rowNames(const RemoteTreeModel& tree, const QModelIndex& parent = {}) {
    QStringList names;
    for (int row = 0; row < tree.rowCount(parent); ++row)
        names << tree.index(row, RemoteTreeModel::NameColumn, parent).data().toString();
    return names;
}

// The application's core after a classic login, against the account service's stand-in, with the
// windows recorded: the remote browser's commands go through the controller as the windows send
// them, and the tree model is checked by the item-model tester all along.
class RemoteBrowserShell : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // server and, further down, on the tree.
        ASSERT_TRUE(world.started());
        world.putAccount("ann", world.classicAccount(kPassword));
        writeText(world.stored("ann", "Documents/report.txt"), "report");
        writeText(world.stored("ann", "Documents/Inner/deep.txt"), "deep");
        writeText(world.stored("ann", "OFFICE_MAC/x.txt"), "x");
        // 2 * 1024 * 1024 bytes, which the folder size alert reports as 2 MB.
        writeText(world.stored("ann", "Big/b.bin"), QByteArray(2 * 1024 * 1024, 'b'));
        // Expected to be missing from the listings until hidden files are switched on.
        writeText(world.stored("ann", ".hidden.txt"), "h");
        // The snapshot command toggles, so the tests need a known starting state, which is off.
        UserDefaults(UserDefaults::path()).setObject(false, UserDefaults::kShowSnapshots);
        controller = NorvaneforMacController::init(center, &owner);
        controller->setWindows(&windows);
        ASSERT_NE(windows.remoteTree, nullptr);
        AccountSession& session = controller->session();
        session.gNorvaneUserName = "ann";
        controller->setCurrentTessaryUserName("ann");
        controller->setCurrentTessaryUserPassword(kPassword);
        // The port is known only once the server runs, so the address is filled in here and not
        // fixed in advance.
        useServer(QString("127.0.0.1:%1").arg(world.httpsPort()));
    }

    // Both addresses move together. Tests also use this halfway through to send later requests to
    // a port that stays silent or refuses.
    void useServer(const QString& server) {
        controller->session().gQuotaServerName = server;
        controller->session().gWebDAVServerName = server;
    }

    RemoteTreeModel& tree() { return *windows.remoteTree; }
    // The index is looked up anew from the path at each use, because a QModelIndex may no longer
    // be valid after the model has changed.
    QModelIndex rowOf(const QString& path) { return tree().indexOfNode(tree().nodeAtPath(path)); }
    const QString& busySheet() const { return controller->mainWindowState().remoteBusySheet; }

    // Both conditions are needed: an empty sheet alone says nothing of rows, and rows alone may
    // appear while the sheet is still up. An account with nothing to show would run into the time
    // limit and give false.
    bool listRoot() {
        static_cast<LifecycleServices*>(controller)->fetchFilesFromServer("/");
        return QTest::qWaitFor([&] { return busySheet().isEmpty() && tree().rowCount() > 0; },
                               TestTime::scaled(kWaitMs));
    }

    // The tester walks the whole tree at every change, and so asks for every folder's listing
    // as an outline that expands everything would; each listing supersedes the one before.
    void watchModel() { tester = std::make_unique<QAbstractItemModelTester>(windows.remoteTree); }

    // Asked again while a superseded listing of the folder had it held back.
    bool expand(const QString& path) {
        return QTest::qWaitFor(
            [&] {
                // The condition is polled many times, so canFetchMore() is asked first to avoid
                // starting another request while one is under way.
                if (tree().canFetchMore(rowOf(path)))
                    tree().fetchMore(rowOf(path));
                // Success needs at least one child, so this is of no use for an empty folder: it
                // would wait out the limit and return false.
                return !controller->remoteBrowser().isRemoteBrowserBusy() && tree().rowCount(rowOf(path)) > 0;
            },
            TestTime::scaled(kWaitMs));
    }

    // Members are destroyed in reverse order, so the tester goes before the windows through which
    // its model was reached, and the server goes last.
    StandinWorld world;
    // Names a D-Bus connection that was not opened, so the centre works without a bus.
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    RecordingWindows windows;
    QObject owner;
    NorvaneforMacController* controller = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(RemoteBrowserShell, TheTreeIsListedExpandedRefreshedAndSwitchedToSnapshotsWithTheSheetUp) {
    // Taken before "added.txt" is written, so the snapshot and the live folder can be told apart
    // at the end.
    ASSERT_TRUE(world.takeSnapshot("ann", 3));
    watchModel();
    static_cast<LifecycleServices*>(controller)->fetchFilesFromServer("/");
    // Read before the event loop turns again, so the sheet has to be up by the time the call
    // returns.
    EXPECT_EQ(busySheet(), "Loading files...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return busySheet().isEmpty() && tree().rowCount() > 0; },
                                TestTime::scaled(kWaitMs)));
    // OFFICE_MAC stands ahead of Big, so the order is not simply alphabetical. The hidden file
    // does not appear.
    EXPECT_EQ(rowNames(tree()), (QStringList{"OFFICE_MAC", "Big", "Documents"}));

    ASSERT_TRUE(expand("/Documents"));
    EXPECT_EQ(rowNames(tree(), rowOf("/Documents")), (QStringList{"Inner", "report.txt"}));
    ASSERT_TRUE(expand("/Documents/Inner"));
    EXPECT_EQ(rowNames(tree(), rowOf("/Documents/Inner")), QStringList{"deep.txt"});

    // Documents has already been listed, so the new file can show up only through a fresh listing.
    writeText(world.stored("ann", "Documents/added.txt"), "added");
    controller->setSelectedRemotePath("/Documents");
    controller->performAction("refreshSelectedRemoteFolder:");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rowNames(tree(), rowOf("/Documents")).contains("added.txt") && busySheet().isEmpty(); },
        TestTime::scaled(kWaitMs)));
    EXPECT_EQ(rowNames(tree(), rowOf("/Documents")), (QStringList{"Inner", "added.txt", "report.txt"}));

    // The same action switches snapshots on here and off again further down; the sheet's text
    // tells which way it went.
    controller->performAction("onSnapshotButtonClick:");
    EXPECT_EQ(busySheet(), "Loading File Snapshots...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames(tree()).contains("BackUp_nightly.3_ann"); },
                                TestTime::scaled(kWaitMs)));
    EXPECT_EQ(rowNames(tree()).value(0), "BackUp_nightly.3_ann") << "snapshot folders come first";
    EXPECT_TRUE(UserDefaults(UserDefaults::path()).objectForKey(UserDefaults::kShowSnapshots).toBool());
    EXPECT_TRUE(windows.sheetTexts.isEmpty()) << windows.sheetTexts.join(" | ").toStdString();
    // The snapshot row can be in the tree while the sheet is still up, so the end of the work is
    // awaited separately before a folder is expanded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return busySheet().isEmpty(); }, TestTime::scaled(kWaitMs)));
    ASSERT_TRUE(expand("/BackUp_nightly.3_ann"));
    ASSERT_TRUE(expand("/BackUp_nightly.3_ann/Documents"));
    EXPECT_EQ(rowNames(tree(), rowOf("/BackUp_nightly.3_ann/Documents")),
              (QStringList{"Inner", "report.txt"}))
        << "the snapshot was taken before the file was added";

    controller->performAction("onSnapshotButtonClick:");
    EXPECT_EQ(busySheet(), "Hiding File Snapshots...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rowNames(tree()).contains("BackUp_nightly.3_ann"); },
                                TestTime::scaled(kWaitMs)));
    EXPECT_EQ(rowNames(tree()), (QStringList{"OFFICE_MAC", "Big", "Documents"}));
}

// A quit with snapshots on tells the server to switch them off and ends the program once it has
// answered; with them off, or for an Orka account, nothing is sent and the program ends at once.
TEST_F(RemoteBrowserShell, AQuitSwitchesSnapshotsOffAtTheServerOnlyWhenTheyAreOn) {
    // shown is the setting stored on this computer and onAtTheServerAfter the flag the server
    // should hold after the quit. The two are checked apart.
    struct Case {
        const char* name;
        bool orka;
        bool shown;
        bool onAtTheServerAfter;
    };
    const QList<Case> cases{{"classic, snapshots shown", false, true, false},
                            {"classic, snapshots hidden", false, false, true},
                            {"Orka", true, true, true}};
    const auto onAtTheServer = [this] {
        return PropertyList::readDictionary(world.storage() + "/accounts.plist")
            .value("ann")
            .toMap()
            .value("snapshotsEnabled")
            .toBool();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap account = world.classicAccount(kPassword);
        // The server's flag starts on in each round, so finding it still on shows that no request
        // to switch it off took effect.
        account.insert("snapshotsEnabled", true);
        world.putAccount("ann", account);
        UserDefaults(UserDefaults::path()).setObject(c.shown, UserDefaults::kShowSnapshots);
        controller->session().mIsOrkaUser = c.orka;
        // The spy is set before the action because the signal may be emitted while performAction()
        // is still running.
        QSignalSpy quits(controller, &NorvaneforMacController::quitRequested);
        controller->performAction("terminate:");
        // wait() notices only signals that arrive after it is called, so one that has already been
        // counted must be accepted first.
        ASSERT_TRUE(quits.count() == 1 || quits.wait(kWaitMs));
        EXPECT_EQ(onAtTheServer(), c.onAtTheServerAfter);
        // A classic account ends with the setting off whatever it was. The Orka account keeps it
        // on, as nothing was switched.
        EXPECT_EQ(UserDefaults(UserDefaults::path()).objectForKey(UserDefaults::kShowSnapshots).toBool(),
                  c.shown && c.orka);
    }
}

// The context menu's Refresh of a folder lists it again and opens again, listing each in turn,
// the rows that were open under it.
TEST_F(RemoteBrowserShell, ARefreshedFolderOpensItsOpenRowsAgainWithWhatTheServerHoldsNow) {
    watchModel();
    QStringList opened;
    // Plays the part of the outline view: when the model asks for a row to be opened, the path is
    // noted and the row is marked as expanded, so that the rows below it can follow.
    QObject::connect(&tree(), &RemoteTreeModel::expandRequested, &tree(), [&](const QModelIndex& row) {
        opened << tree().nodeOf(row)->nodePath();
        tree().setExpanded(row, true);
    });
    ASSERT_TRUE(listRoot());
    ASSERT_TRUE(expand("/Documents"));
    ASSERT_TRUE(expand("/Documents/Inner"));
    // expand() only lists a folder's children. The mark set here is what tells the model that the
    // row stands open and is to be opened again after a refresh.
    tree().setExpanded(rowOf("/Documents"), true);
    tree().setExpanded(rowOf("/Documents/Inner"), true);

    // Written below an inner folder, so refreshing Documents alone would not show it; Inner has to
    // be listed again too.
    writeText(world.stored("ann", "Documents/Inner/later.txt"), "later");
    controller->setSelectedRemotePath("/Documents");
    controller->performAction("refreshSelectedRemoteFolder:");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return rowNames(tree(), rowOf("/Documents/Inner")).contains("later.txt") && busySheet().isEmpty();
        },
        TestTime::scaled(kWaitMs)));
    EXPECT_EQ(rowNames(tree(), rowOf("/Documents/Inner")), (QStringList{"deep.txt", "later.txt"}));
    // The parent comes before its child and each is asked for once. The child's row does not exist
    // until the parent's new listing is in.
    EXPECT_EQ(opened, (QStringList{"/Documents", "/Documents/Inner"}));
    EXPECT_TRUE(windows.sheetTexts.isEmpty()) << windows.sheetTexts.join(" | ").toStdString();
}

TEST_F(RemoteBrowserShell, SnapshotRepliesDecideTheSettingTheAlertAndTheNewListing) {
    struct Case {
        const char* reply;
        bool shown;
        QString alert;
        bool listedAgain;
    };
    // "N" changes nothing and says nothing, "NNNNNN" is a refusal with an alert, and "OK" stores
    // the setting and lists the tree again.
    const QList<Case> cases{
        {"N", false, QString(), false},
        {"NNNNNN", false, SnapshotSwitchJob::kRefusedAlert, false},
        {"OK", true, QString(), true},
    };
    watchModel();
    ASSERT_TRUE(listRoot());
    for (const Case& c : cases) {
        QVariantMap account = world.classicAccount(kPassword);
        account.insert("snapshotReply", c.reply);
        world.putAccount("ann", account);
        UserDefaults(UserDefaults::path()).setObject(false, UserDefaults::kShowSnapshots);
        windows.sheetTexts.clear();
        // Created after the first listing and anew in each round, so it counts only the resets
        // this reply causes.
        QSignalSpy resets(&tree(), &QAbstractItemModel::modelReset);
        controller->performAction("onSnapshotButtonClick:");
        // The quiet "N" case leaves no other trace to wait for, so the end of the busy state is
        // what all three cases share.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return controller->remoteBrowser().isRemoteBrowserBusy() == false; },
                            TestTime::scaled(kWaitMs)))
            << c.reply;
        EXPECT_EQ(UserDefaults(UserDefaults::path()).objectForKey(UserDefaults::kShowSnapshots).toBool(),
                  c.shown)
            << c.reply;
        EXPECT_EQ(windows.sheetTexts, c.alert.isEmpty() ? QStringList() : QStringList{c.alert}) << c.reply;
        EXPECT_EQ(resets.size(), c.listedAgain ? 1 : 0) << c.reply;
        EXPECT_TRUE(busySheet().isEmpty()) << c.reply;
    }
}

TEST_F(RemoteBrowserShell, ACancelledOrSupersededListingChangesNoRowAndItsFolderMayAskAgain) {
    ASSERT_TRUE(listRoot());
    // Accepts connections but sends nothing, so a request to it stays pending for as long as the
    // test needs.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Set up after the first listing, so from here on the counts belong to the listings started
    // below.
    QSignalSpy inserted(&tree(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&tree(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&tree(), &QAbstractItemModel::modelReset);

    // Stopped as a disconnect stops it.
    useServer(QString("127.0.0.1:%1").arg(silent.serverPort()));
    tree().fetchMore(rowOf("/Documents"));
    // The connection proves that the request was really under way when it is stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, TestTime::scaled(kWaitMs)));
    // The socket is kept open: closing it would end the request with a transport failure instead
    // of leaving it to be stopped.
    std::unique_ptr<QTcpSocket> first(silent.nextPendingConnection());
    static_cast<DisconnectServices*>(controller)->stopRemoteListing();
    EXPECT_TRUE(busySheet().isEmpty());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tree().canFetchMore(rowOf("/Documents")); }, TestTime::scaled(kWaitMs)));

    // Superseded by the listing of another folder.
    tree().fetchMore(rowOf("/Big"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, TestTime::scaled(kWaitMs)));
    std::unique_ptr<QTcpSocket> second(silent.nextPendingConnection());
    // Affects new requests only. The listing of /Big still hangs on the silent server when
    // Documents is asked for.
    useServer(QString("127.0.0.1:%1").arg(world.httpsPort()));
    ASSERT_TRUE(expand("/Documents"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tree().canFetchMore(rowOf("/Big")); }, TestTime::scaled(kWaitMs)));
    // Gives a late answer or error of the dropped listings time to do its harm before the counts
    // are read.
    QTest::qWait(300);
    // A folder's children arrive in one insertion, so the single signal belongs to Documents.
    EXPECT_EQ(inserted.size(), 1) << "only the listing that was not stopped changed the tree";
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(tree().rowCount(rowOf("/Big")), 0);
    EXPECT_TRUE(windows.sheetTexts.isEmpty()) << windows.sheetTexts.join(" | ").toStdString();

    ASSERT_TRUE(expand("/Big")) << "a folder whose listing was dropped asks again";
    EXPECT_EQ(rowNames(tree(), rowOf("/Big")), QStringList{"b.bin"});

    // A disconnect drops the size and the snapshot switch that wait for the server as well.
    useServer(QString("127.0.0.1:%1").arg(silent.serverPort()));
    controller->setSelectedRemotePath("/Documents");
    // Each command gets its own connection. It is taken off the silent server in its round, so the
    // next round's wait cannot be met by an old one.
    for (const char* action : {"showRemoteFolderSize:", "onSnapshotButtonClick:"}) {
        controller->performAction(action);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, TestTime::scaled(kWaitMs)))
            << action;
        std::unique_ptr<QTcpSocket> held(silent.nextPendingConnection());
        static_cast<DisconnectServices*>(controller)->stopRemoteListing();
        // Checked without a further wait, so stopping has to clear the busy state before it
        // returns.
        EXPECT_FALSE(controller->remoteBrowser().isRemoteBrowserBusy()) << action;
        EXPECT_TRUE(busySheet().isEmpty()) << action;
    }
    QTest::qWait(300);
    EXPECT_TRUE(windows.sheetTexts.isEmpty()) << windows.sheetTexts.join(" | ").toStdString();
}

TEST_F(RemoteBrowserShell, AFailedListingAndTheFolderSizeAlertGoThroughTheMainWindow) {
    ASSERT_TRUE(listRoot());
    controller->setSelectedRemotePath("/Big");
    controller->performAction("showRemoteFolderSize:");
    EXPECT_EQ(busySheet(), "Calculating folder size...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows.sheetTexts.isEmpty(); }, TestTime::scaled(kWaitMs)));
    // The text is compared to the letter, including the two spaces after the quoted path.
    EXPECT_EQ(windows.sheetTexts, QStringList{"Size of folder '/Big'  is 2 MB."});
    EXPECT_TRUE(busySheet().isEmpty());

    // Emptied so that the next wait ends with the new alert and not with the one already recorded.
    windows.sheetTexts.clear();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    // Listening and closing again yields a port number where nobody answers, so the connection
    // fails without a long wait.
    closed.close();
    useServer(QString("127.0.0.1:%1").arg(port));
    controller->performAction("refreshRemoteServer:");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows.sheetTexts.isEmpty(); }, TestTime::scaled(kWaitMs)));
    EXPECT_EQ(windows.sheetTexts, QStringList{"Unable to retrieve files.Try again."});
    EXPECT_EQ(rowNames(tree()), (QStringList{"OFFICE_MAC", "Big", "Documents"})) << "the tree stays";
}

// A classic account's quota is looked at after each listing the server answered: a used-up quota
// warns once while the main window is up; the refresh button's listing does not warn again.
TEST_F(RemoteBrowserShell, AClassicListingWarnsOfAUsedUpQuotaWhileTheMainWindowIsUp) {
    const QString warning =
        "You have utilized the allocated quota. For further backups, upgrade your account.";
    struct Case {
        const char* label;
        double used;
        bool windowUp;
        const char* action;
        QStringList sheets;
    };
    // The figures are used space out of 100, so 100 leaves nothing and 20 leaves room. An entry
    // starting with "/" is listed as a path, the other one is sent as a command.
    const QList<Case> cases{
        {"used up, the top", 100, true, "/", {warning}},
        {"used up, a folder", 100, true, "/Documents", {warning}},
        {"room left", 20, true, "/", {}},
        {"the window not up", 100, false, "/", {}},
        {"the refresh button", 100, true, "onRemoteRefresh:", {}},
    };
    ASSERT_TRUE(listRoot());
    for (const Case& c : cases) {
        // Stored before the listing starts, because the quota is looked at when the server has
        // answered.
        QuotaFile(controller->pathForApplicationFile(NorvaneforMacController::kUserDetailsPath))
            .store(100, c.used);
        controller->flags().mainWindowLaunched = c.windowUp;
        windows.sheetTexts.clear();
        // Listing the top resets the model while listing a folder inserts rows, so two spies are
        // needed to notice either.
        QSignalSpy reset(&tree(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&tree(), &QAbstractItemModel::rowsInserted);
        if (QString(c.action).startsWith('/')) {
            tree().childrenNotListed(c.action);
            static_cast<LifecycleServices*>(controller)->fetchFilesFromServer(c.action);
        } else {
            controller->performAction(c.action);
        }
        // Also waited for where no warning is expected. Otherwise the empty list would match
        // before the listing had a chance to add one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reset.isEmpty() || !inserted.isEmpty(); },
                                    TestTime::scaled(kWaitMs)))
            << c.label << ": the listing reached the tree";
        // Comparing the whole list also catches a warning shown twice.
        EXPECT_EQ(windows.sheetTexts, c.sheets) << c.label;
    }
}

TEST_F(RemoteBrowserShell, TheHiddenFilesSwitchOfTheLoginReachesTheListing) {
    // The second round starts with the hidden file still in the tree, so its wait ends only when
    // the new listing has taken the row away.
    for (const bool shown : {true, false}) {
        UserDefaults(UserDefaults::path()).setObject(shown, ApplicationPreferences::kShowHiddenFiles);
        ASSERT_TRUE(controller->onLoginSuccess());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return busySheet().isEmpty() && rowNames(tree()).contains(".hidden.txt") == shown; },
            TestTime::scaled(kWaitMs)))
            << shown << ": " << rowNames(tree()).join(", ").toStdString();
    }
}

TEST_F(RemoteBrowserShell, AnOrkaAccountIsListedWithTheToolOfTheSession) {
    // A second account beside the one from SetUp. The session and the controller both have to be
    // pointed at it before anything is listed.
    world.putAccount("olga", world.orkaAccount(kPassword));
    writeText(world.stored("olga", "Documents/report.txt"), "report");
    writeText(world.stored("olga", "Music/song.mp3"), "la");
    AccountSession& session = controller->session();
    session.gNorvaneUserName = "olga";
    session.gServerName = "127.0.0.1";
    controller->setCurrentTessaryUserName("olga");
    controller->setOrkaUserStatus(true, false);
    ASSERT_TRUE(listRoot());
    EXPECT_EQ(rowNames(tree()), (QStringList{"Documents", "Music"}));
    ASSERT_TRUE(expand("/Music"));
    EXPECT_EQ(rowNames(tree(), rowOf("/Music")), QStringList{"song.mp3"});
    // value(0) gives an empty entry when the tool did not run, so the check fails cleanly instead
    // of reading past the end.
    EXPECT_TRUE(world.toolRuns().value(0).contains("--auth-list2"));
}

TEST_F(RemoteBrowserShell, TheContextMenuIsBuiltWholeAndActionsStillToComeStayGreyed) {
    struct Case {
        const char* label;
        RemoteSelection selection;
        QStringList enabled;
    };
    // A folder offers all three commands and a file only Delete. The last case passes an empty
    // selection, which enables nothing.
    const QList<Case> cases{
        {"folder",
         {true, "/Documents", true, 0},
         {"showRemoteFolderSize:", "refreshSelectedRemoteFolder:", "deleteRemoteFolder:"}},
        {"file", {true, "/Documents/report.txt", false, 0}, {"deleteRemoteFolder:"}},
        {"no row", {}, {}},
    };
    for (const Case& c : cases) {
        const MenuModel menu = controller->remoteBrowser().remoteContextMenu(c.selection);
        QStringList titles;
        QStringList enabled;
        for (const MenuItemModel& item : menu) {
            // Separators are collected as well and show as empty titles, which is why the expected
            // list holds two of them.
            titles << item.title;
            if (item.enabled)
                enabled << item.tag;
        }
        // The same titles are expected for each selection: a command that does not apply is
        // greyed, not removed.
        EXPECT_EQ(titles, (QStringList{"Get folder size", "", "Refresh", "", "Delete"})) << c.label;
        EXPECT_EQ(enabled, c.enabled) << c.label;
    }
    // An Orka account's item is renamed and deleted from the same menu.
    controller->setOrkaUserStatus(true, false);
    // Uses the same file selection as above, where a classic account could only delete, so the
    // additional Rename comes from the account type.
    QStringList orkaEnabled;
    for (const MenuItemModel& item :
         controller->remoteBrowser().remoteContextMenu({true, "/Documents/report.txt", false, 0}))
        if (item.enabled)
            orkaEnabled << item.tag;
    EXPECT_TRUE(orkaEnabled.contains("onRename:") && orkaEnabled.contains("deleteRemoteFolder:"))
        << orkaEnabled.join(", ").toStdString();
}

TEST(RemoteBrowserAlerts, EachOutcomeHasTheTextOfItsAlert) {
    using Listing = RemoteListingJob::Outcome;
    // A listing that succeeded or was cancelled has an empty text, which stands for no alert; each
    // failure has its own wording.
    const QList<std::pair<Listing, QString>> listings{
        {Listing::Listed, QString()},
        {Listing::Cancelled, QString()},
        {Listing::TransportFailure, "Unable to retrieve files.Try again."},
        {Listing::KeyFailure, "Enter a valid encryption key"},
        {Listing::Maintenance, "Your account is under maintenance. Try later."},
    };
    for (const auto& [outcome, text] : listings)
        EXPECT_EQ(RemoteBrowserAlerts::ofListing(outcome), text) << int(outcome);

    using Switch = SnapshotSwitchJob::Outcome;
    struct Case {
        Switch outcome;
        QString jobAlert;
        bool brandA;
        QString alert;
    };
    // The address inside this text is the one passed to ofSnapshotSwitch() below, so both must be
    // changed together.
    const QString notConfigured =
        "Snapshots are not configured for this account. Contact help@b.example to have them set up.";
    // The brand flag silences only the case of snapshots not being configured. Refusals and
    // transport failures pass on the text the job supplied, and a finished switch says nothing.
    const QList<Case> switches{
        {Switch::NotConfigured, QString(), true, QString()},
        {Switch::NotConfigured, QString(), false, notConfigured},
        {Switch::Refused, SnapshotSwitchJob::kRefusedAlert, false, SnapshotSwitchJob::kRefusedAlert},
        {Switch::Switched, QString(), false, QString()},
        {Switch::TransportFailure, SnapshotSwitchJob::kTransportAlert, true,
         SnapshotSwitchJob::kTransportAlert},
    };
    for (const Case& c : switches)
        EXPECT_EQ(
            RemoteBrowserAlerts::ofSnapshotSwitch({c.outcome, false, c.jobAlert}, c.brandA, "help@b.example"),
            c.alert)
            << int(c.outcome) << " " << c.brandA;
}

// A ticked snapshot root gives way, before the restore, to the children the server lists for it,
// which a worker lists without the window's thread waiting: the same children the row shows when
// it is expanded, and nothing added after the snapshot was taken.
TEST_F(RemoteBrowserShell, ASnapshotRootInTheRestoreSetGivesWayToItsListedChildren) {
    ASSERT_TRUE(world.takeSnapshot("ann", 3));
    // Stored after the snapshot, so a "Later" folder in the result would mean that the live files
    // were listed instead.
    writeText(world.stored("ann", "Later/x.txt"), "after the snapshot");
    ASSERT_TRUE(listRoot());
    controller->performAction("onSnapshotButtonClick:");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return busySheet().isEmpty() && rowNames(tree()).contains("BackUp_nightly.3_ann"); },
        TestTime::scaled(kWaitMs)));
    const QString root = "/BackUp_nightly.3_ann";
    // The snapshot row has no children in the tree yet, so the job cannot succeed by reading them
    // from there.
    ASSERT_EQ(tree().rowCount(rowOf(root)), 0);

    RestoreSetModel set(&tree());
    set.click(rowOf(root), Qt::Checked);
    ASSERT_EQ(set.fetchItemsSelectedForRestore(), QStringList{root});
    // Filled in by hand with what a listing needs: both user names, the password and the server's
    // address.
    RemoteAccount account;
    account.accountUser = "ann";
    account.storageUser = "ann";
    account.storagePassword = kPassword;
    account.quotaServer = controller->session().gQuotaServerName;
    SnapshotChildrenJob job(account, set.snapshotRootEntries());
    // Connected before start() so that no answer can be missed.
    QSignalSpy finished(&job, &SnapshotChildrenJob::finished);
    job.start();
    EXPECT_EQ(finished.count(), 0) << "the listing never answers before the caller's loop turns";
    ASSERT_TRUE(finished.wait(kWaitMs));
    const auto result = finished.at(0).at(0).value<SnapshotChildrenJob::Result>();
    // A root the server gave no listing for would be named here, so an empty list means that the
    // one root was answered.
    EXPECT_TRUE(result.notListed.isEmpty());
    set.replaceSnapshotRoots(result.listedNames);
    QStringList replaced = set.restoreSet();
    // The set and the tree may order their entries differently, so both are sorted before they are
    // compared.
    replaced.sort();

    // Expanded only after the roots were replaced, which keeps the tree's own listing from
    // influencing the job's result.
    ASSERT_TRUE(expand(root));
    QStringList shown;
    for (const QString& name : rowNames(tree(), rowOf(root)))
        shown << root + "/" + name;
    shown.sort();
    EXPECT_EQ(replaced, shown);
    // Named in full, because the comparison above would also pass if both sides were wrong in the
    // same way.
    EXPECT_EQ(replaced, (QStringList{root + "/Big", root + "/Documents", root + "/OFFICE_MAC"}));
}

} // namespace
