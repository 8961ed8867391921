// An Orka delete cut short by a kill of the application, or by the user's Cancel: the next login
// completes the one, the cancel ends the other at once, and once the daemon has merged what it was
// asked to, its file-list database holds exactly what the storage holds.
#include "AccountChangeController.h"
#include "BackupSet.h"
#include "Clock.h"
#include "DaemonWorld.h"
#include "DeleteRunFiles.h"
#include "DistributedNotificationCenter.h"
#include "EngineFileJournal.h"
#include "EventWait.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "InterruptedDeleteRecovery.h"
#include "MultipleMacState.h"
#include "NVDatabaseWrapper.h"
#include "NorvaneforMacController.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestApplication.h"
#include "tessaryExtension.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr char kChildVariable[] = "NORVANE_DELETING_CHILD";
const QString kPassword = QStringLiteral("alice-secret");
// The delete of three items; the kill lands while the tool waits before the second.
const QStringList kChosen{"/Docs/a.txt", "/Docs/b.txt", "/Docs/c.txt"};
constexpr int kDeleteDelayMs = 2000;

// The application's core logged in to alice's Orka account, as the login flow leaves it.
NorvaneforMacController* logIn(DistributedNotificationCenter& center, QObject& owner) {
    MultipleMacState(MultipleMacState::path()).setDisabled("alice");
    NorvaneforMacController* shell = NorvaneforMacController::init(center, &owner);
    AccountSession& session = shell->session();
    session.gNorvaneUserName = "alice";
    session.gNorvanePassword = kPassword;
    session.gServerName = "127.0.0.1";
    shell->setCurrentTessaryUserName("alice");
    shell->setCurrentTessaryUserPassword(kPassword);
    shell->setOrkaUserStatus(true, false);
    session.isDefaultKeySet = true;
    writeBytes(shell->backupSetPaths().firstLoginMarker, "");
    return shell->onLoginSuccess() ? shell : nullptr;
}

QString ldbFolder() {
    return QDir::cleanPath(TSLocalizedString("LDBFolder").replace("%@", "alice"));
}

// The rows of alice's master.
QSet<QString> masterPaths() {
    QSet<QString> paths;
    FMDatabase master(ldbFolder() + "/alice.ib");
    if (!master.open())
        return paths;
    std::unique_ptr<FMResultSet> rows = master.executeQuery("SELECT FILEPATH FROM FILE_TABLE");
    while (rows && rows->next())
        paths.insert(rows->stringForColumnIndex(0));
    return paths;
}

// What the storage holds of alice's documents, in the database's form.
QSet<QString> storedDocuments(const StandinWorld& world) {
    QSet<QString> paths;
    const QString root = world.stored("alice", "/");
    for (QDirIterator it(root + "/Docs", QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        paths.insert(
            EngineFileJournal::databasePath("/" + QDir(root).relativeFilePath(it.next()), QString()));
    return paths;
}

// The daemon's database of the account as an earlier listing left it, and the details it works
// with: listed lately, so that its update only merges what it is given.
void seedDatabase(const QSet<QString>& rows) {
    NVDatabaseWrapper master;
    ASSERT_TRUE(master.initializeDatabaseAtPath(ldbFolder(), "alice", 1));
    for (const QString& path : rows)
        ASSERT_TRUE(master.insertRecord({path, "listed", 4, "NA", "NA", false, "NA", "NA"}, false, 1));
    master.closeDatabase();
    ASSERT_TRUE(PropertyList::write(TSLocalizedString("LDBDetailsFilePath").replace("%@", "alice"),
                                    QVariantMap{{"User Name", "alice"},
                                                {"Password", tessaryExtension::encryptedString(kPassword)},
                                                {"Server IP", "127.0.0.1"},
                                                {"Login Date", Clock::now().toString("yyyy/MM/dd HH:mm:ss")},
                                                {"Is listing done for recalculate", true},
                                                {"Account Type", true}}));
}

} // namespace

// The first core: it logs in, starts the delete, says where its files are and waits to be killed.
TEST(InterruptedDeleteChild, DeletesUntilKilled) {
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "only run as the child of another test";
    testApplication();
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* shell = logIn(center, owner);
    ASSERT_NE(shell, nullptr);
    shell->accountChanges().deleteRemotePaths(kChosen, false);
    const QString folder = shell->writablePathForApplicationFile(NorvaneforMacController::kUserFolder);
    std::printf("deleting in %s\n", folder.toUtf8().constData());
    std::fflush(stdout);
    QTest::qWait(120000);
}

TEST(InterruptedDelete, AKillMidDeleteIsCompletedAtTheNextLoginAndTheDatabaseAgreesWithTheStorage) {
    if (!qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "a child of another test";
    testApplication();
    StandinWorld world;
    ASSERT_TRUE(world.started());
    QVariantMap account = world.orkaAccount(kPassword);
    account.insert("deleteDelayMs", kDeleteDelayMs);
    world.putAccount("alice", account);
    for (const QString& path : kChosen + QStringList{"/Docs/keep.txt"})
        writeText(world.stored("alice", path), "data");
    const QSet<QString> listed = storedDocuments(world);
    ASSERT_EQ(listed.size(), 4);
    seedDatabase(listed);
    // Its first poll comes 30 seconds after its start, after the next login has filed "delt".
    DaemonRun daemon(world);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildVariable, "1");
    child.setProcessEnvironment(environment);
    child.start(QFileInfo("/proc/self/exe").canonicalFilePath(),
                {"--gtest_filter=InterruptedDeleteChild.DeletesUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray said;
    const auto folderSaid = [&said] {
        const qsizetype start = said.indexOf("deleting in ");
        return start < 0 || !said.mid(start).contains('\n') ? QByteArray()
                                                            : said.mid(start + 12).split('\n').first();
    };
    const QDeadlineTimer ready(60000);
    while (folderSaid().isEmpty() && !ready.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        said += child.readAllStandardOutput();
    }
    ASSERT_FALSE(folderSaid().isEmpty()) << said.toStdString() << child.readAllStandardError().toStdString();
    const DeleteRunFiles files(QString::fromUtf8(folderSaid()));
    ASSERT_TRUE(
        EventWait::until([&] { return fileContents(files.outputPath()).contains("/Docs/a.txt"); }, 60000));
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_TRUE(EventWait::until([&] { return transferProcessesOf(world).isEmpty(); }, 10000))
        << "the tool ends with the application";
    ASSERT_FALSE(QFileInfo::exists(world.stored("alice", "/Docs/a.txt")));
    ASSERT_TRUE(QFileInfo::exists(world.stored("alice", "/Docs/b.txt"))) << "the kill came too late";
    EXPECT_TRUE(QFileInfo::exists(files.listPath()));
    struct stat output {};
    ASSERT_EQ(::stat(files.outputPath().toUtf8().constData(), &output), 0);
    EXPECT_EQ(output.st_mode & 0777, 0600u);

    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    ASSERT_NE(logIn(center, owner), nullptr);
    ASSERT_TRUE(EventWait::until([&] { return !files.anyLeft(); }, 30000));
    const QSet<QString> stored = storedDocuments(world);
    EXPECT_TRUE(EventWait::until([&] { return masterPaths() == stored; }, 90000))
        << QStringList(masterPaths().values()).join(' ').toStdString();
    EXPECT_EQ(stored.size(), 3);
    const QString sessionLogs = TSLocalizedString("SessionLogsFolderPath");
    QString sessions;
    for (const QString& name : QDir(sessionLogs).entryList({"Delete *"}, QDir::Files))
        sessions += QString::fromUtf8(fileContents(sessionLogs + "/" + name));
    EXPECT_TRUE(sessions.contains(InterruptedDeleteRecovery::kCompletedLine.arg(1)))
        << sessions.toStdString();
}

// The busy sheet's Cancel while the tool waits before the second item: the sheet goes at once,
// the tool stops, and the one item deleted leaves the database as it left the storage.
TEST(InterruptedDelete, ACancelledDeleteStopsTheToolAndTheDatabaseAgreesWithTheStorage) {
    if (!qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "a child of another test";
    testApplication();
    StandinWorld world;
    ASSERT_TRUE(world.started());
    QVariantMap account = world.orkaAccount(kPassword);
    account.insert("deleteDelayMs", kDeleteDelayMs);
    world.putAccount("alice", account);
    for (const QString& path : kChosen + QStringList{"/Docs/keep.txt"})
        writeText(world.stored("alice", path), "data");
    seedDatabase(storedDocuments(world));
    DaemonRun daemon(world);
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* shell = logIn(center, owner);
    ASSERT_NE(shell, nullptr);

    shell->accountChanges().deleteRemotePaths(kChosen, false);
    ASSERT_EQ(shell->mainWindowState().remoteBusyCancelAction, "onCancelDeletion:");
    const DeleteRunFiles files(shell->writablePathForApplicationFile(NorvaneforMacController::kUserFolder));
    ASSERT_TRUE(
        EventWait::until([&] { return fileContents(files.outputPath()).contains("/Docs/a.txt"); }, 60000));
    shell->performAction("onCancelDeletion:");
    EXPECT_TRUE(shell->mainWindowState().remoteBusySheet.isEmpty()) << "the sheet goes at once";
    ASSERT_TRUE(EventWait::until([&] { return !shell->flags().deleteRequestRunning; }, 10000));
    // The daemon's merge of what was deleted may still run a tool of its own for a moment.
    EXPECT_TRUE(EventWait::until([&] { return transferProcessesOf(world).isEmpty(); }, 30000));
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", "/Docs/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(world.stored("alice", "/Docs/b.txt")));

    const QSet<QString> stored = storedDocuments(world);
    EXPECT_TRUE(EventWait::until([&] { return masterPaths() == stored; }, 90000))
        << QStringList(masterPaths().values()).join(' ').toStdString();
    const QString sessionLogs = TSLocalizedString("SessionLogsFolderPath");
    QString sessions;
    for (const QString& name : QDir(sessionLogs).entryList({"Delete *"}, QDir::Files))
        sessions += QString::fromUtf8(fileContents(sessionLogs + "/" + name));
    for (const QString line :
         {"Deleted: /Docs/a.txt", "Delete operation canceled.", "Number of files deleted: 1"})
        EXPECT_TRUE(sessions.contains(line)) << line.toStdString() << " in " << sessions.toStdString();
}
