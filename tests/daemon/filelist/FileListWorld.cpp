/*
 * Puts the files of a test's accounts on disk and reads back what a daemon controller leaves
 * there. Paths are looked up through TSLocalizedString on each call, and per-user ones have "%@"
 * replaced by the user's name. Readers open the files afresh and give an empty value when there is
 * nothing to read, while the void writers assert each result. A failed assertion leaves only the
 * writer, so the calling test runs on.
 */
#include "FileListWorld.h"

#include "Clock.h"
#include "DaemonTestApp.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FileListService.h"
#include "HostPaths.h"
#include "NVDatabaseWrapper.h"
#include "PropertyList.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

FileListWorld::FileListWorld(const QString& brand) : mRoot(brand) {
    daemonTestApp();
    // Set before the controller is made, so that code run by its constructor already finds the
    // variable.
    qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
    mController = std::make_unique<NorvaneDaemonController>();
    mController->gNorvaneUserName = "alice";
    mController->guserName = "alice";
}

FileListWorld::~FileListWorld() {
    // The controller goes first, while the variable and the fixed clock it may still read are in
    // place; left to member destruction it would outlive both.
    mController.reset();
    qunsetenv("NORVANE_CONSOLE_USER");
    // The clock is static and outlives this object, so a null date-time replaces whatever instant
    // a test has fixed.
    Clock::setFixedNow(QDateTime());
}

void FileListWorld::restartController() {
    // The old controller is destroyed before the new one is constructed. The assignment alone
    // would build the new one first, and two would share the same files for a moment. The user
    // names are members, so they are set again.
    mController.reset();
    mController = std::make_unique<NorvaneDaemonController>();
    mController->gNorvaneUserName = "alice";
    mController->guserName = "alice";
}

QString FileListWorld::requestPath() const {
    return TSLocalizedString("BGFilePath");
}

QByteArray FileListWorld::requestBytes() const {
    QFile file(requestPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariantList FileListWorld::queuedUsers() const {
    return PropertyList::readDictionary(requestPath()).value("Users").toList();
}

QString FileListWorld::detailsPath(const QString& user) const {
    return TSLocalizedString("LDBDetailsFilePath").replace("%@", user);
}

void FileListWorld::writeDetails(const QString& user, const QVariantMap& extra) {
    QVariantMap values{{"User Name", user},
                       {"Password", tessaryExtension::encryptedString(user + "-secret")},
                       {"Login Date", Clock::now().toString("yyyy/MM/dd HH:mm:ss")},
                       {"Is listing done for recalculate", true},
                       {"Account Type", true}};
    // Applied after the defaults, so a key in extra replaces the default of the same name; a
    // default can be overridden but not left out.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        values[it.key()] = it.value();
    ASSERT_TRUE(PropertyList::write(detailsPath(user), values));
}

QVariantMap FileListWorld::details(const QString& user) const {
    return PropertyList::readDictionary(detailsPath(user));
}

QString FileListWorld::databaseFolder(const QString& user) const {
    // cleanPath drops a trailing slash, so masterPath can append its own; for alice the master is
    // "alice.ib" in this folder.
    return QDir::cleanPath(TSLocalizedString("LDBFolder").replace("%@", user));
}

QString FileListWorld::masterPath(const QString& user) const {
    return databaseFolder(user) + "/" + user + ".ib";
}

void FileListWorld::makeMaster(const QString& user, const QStringList& listedPaths) {
    NVDatabaseWrapper master;
    // The last argument is 1 for a master and 0 for a journal, here and in insertRecord below;
    // writeJournal passes 0 in both places.
    ASSERT_TRUE(master.initializeDatabaseAtPath(databaseFolder(user), user, 1));
    master.beginTransaction();
    for (const QString& path : listedPaths)
        ASSERT_TRUE(master.insertRecord({path, "listed", 7, "NA", "NA", false, "NA", "NA"}, false, 1));
    master.commitTransaction();
    master.closeDatabase();
}

QList<QStringList> FileListWorld::masterRows(const QString& user) const {
    QList<QStringList> rows;
    FMDatabase db(masterPath(user));
    // SQLite's default open creates a missing database, so existence is checked first and a mere
    // look leaves no empty master behind.
    if (!QFileInfo::exists(masterPath(user)) || !db.open())
        return rows;
    // Declared after db and so destroyed before it: the statement is finished before its
    // connection closes.
    std::unique_ptr<FMResultSet> rs =
        db.executeQuery("SELECT FILEPATH, FILE_SIZE, BKSET_LMD FROM FILE_TABLE ORDER BY FILEPATH");
    while (rs && rs->next())
        rows << QStringList{rs->stringForColumnIndex(0), rs->stringForColumnIndex(1),
                            rs->stringForColumnIndex(2)};
    return rows;
}

QStringList FileListWorld::journals(const QString& user, const QString& ending) const {
    QStringList found;
    const QDir folder(databaseFolder(user));
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        if (name.endsWith(ending) && (ending != ".ibt" || !name.endsWith(".progress")))
            found << folder.filePath(name);
    return found;
}

void FileListWorld::writeJournal(const QString& user, const QStringList& databasePaths) {
    NVDatabaseWrapper journal;
    ASSERT_TRUE(journal.initializeDatabaseAtPath(databaseFolder(user), user, 0));
    journal.beginTransaction();
    for (const QString& path : databasePaths)
        ASSERT_TRUE(journal.insertRecord({path, "lmd", 3, "NA", "NA", false, "journal", "NA"}, false, 0));
    journal.commitTransaction();
    // A journal ends with unInitializeDatabase, where makeMaster uses closeDatabase, and the
    // result is asserted.
    ASSERT_TRUE(journal.unInitializeDatabase());
}

QString FileListWorld::makeFile(const QString& relative, const QByteArray& bytes) {
    const QString path = mRoot.path(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

QString FileListWorld::traceText() const {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(QString(), true);
    QFile file(TSLocalizedString("DaemonTraceFilePath"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool FileListWorld::waitForUpdateRun(int seconds) {
    // The condition is true at once when no run is in progress, also before one has started, so a
    // test must have the run under way before it waits.
    return QTest::qWaitFor([this] { return !mController->fileListService().isLDBOperationInProgress(); },
                           TestTime::scaled(seconds * 1000));
}
