/*
 * Checks that file records written by backups end up in an account's SQLite master once the real
 * daemon process has run. Each test seeds the master and the account's property lists, starts the
 * daemon last so that its first poll sees a complete setup, and builds an expected path-to-size
 * map as it makes files. Afterwards masterContents reads the table back for comparison with that
 * map, whose keys storedForm has put in the table's own spelling.
 */
#include "Clock.h"
#include "DaemonRequestFile.h"
#include "DaemonWorld.h"
#include "EngineFileJournal.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "NVDatabaseWrapper.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Every row of alice's master: path -> size, and how often each path occurs.
struct MasterContents {
    QMap<QString, qint64> sizes;
    // Total rows read, not a count per path. The map folds repeated paths into one entry, so a
    // total above sizes.size() is what reveals a duplicate.
    int rows = 0;
};

// A master that can't be opened or queried yields empty contents instead of an error; the tests
// then fail on the comparison, since their expected maps are never empty.
MasterContents masterContents(const QString& master) {
    MasterContents contents;
    FMDatabase db(master);
    if (!db.open())
        return contents;
    std::unique_ptr<FMResultSet> rs = db.executeQuery("SELECT FILEPATH, FILE_SIZE FROM FILE_TABLE");
    while (rs && rs->next()) {
        contents.sizes[rs->stringForColumnIndex(0)] = rs->int64ForColumnIndex(1);
        ++contents.rows;
    }
    return contents;
}

// The form in which the file list stores a local path: one "\" in front, "\" for every "/".
QString storedForm(QString path) {
    // The leading slash is converted too, so an absolute path starts with two backslashes:
    // /home/a.txt becomes \\home\a.txt. The parameter is a copy, so the caller's string stays
    // unchanged.
    return "\\" + path.replace('/', '\\');
}

// A scheduled backup ends by filing its request; the daemon's first poll, 30 seconds after its
// start, merges the run's journals into alice's master.
TEST(FileListUpdateEndToEnd, TheFirstPollAfterAScheduledBackupMergesEveryUploadedFileIntoTheMaster) {
    StandinWorld world;
    ASSERT_TRUE(world.started());
    world.putAccount("alice", world.classicAccount("alice-secret"));
    const QString folder = QDir::cleanPath(TSLocalizedString("LDBFolder").replace("%@", "alice"));
    {
        NVDatabaseWrapper master;
        ASSERT_TRUE(master.initializeDatabaseAtPath(folder, "alice", 1));
        // No file is created for this row, so it can only be in the final master if the merge
        // keeps what was listed before.
        ASSERT_TRUE(master.insertRecord(
            {storedForm(world.path("home/alice/Set/old.txt")), "listed", 7, "NA", "NA", false, "NA", "NA"},
            false, 1));
        master.closeDatabase();
    }
    const QString details = TSLocalizedString("LDBDetailsFilePath").replace("%@", "alice");
    ASSERT_TRUE(PropertyList::write(
        details, QVariantMap{{"User Name", "alice"},
                             {"Password", tessaryExtension::encryptedString("alice-secret")},
                             {"Server Address", "127.0.0.1"},
                             {"Login Date", Clock::now().toString("yyyy/MM/dd HH:mm:ss")},
                             {"Is listing done for recalculate", true},
                             {"Account Type", false}}));

    QMap<QString, qint64> expected{{storedForm(world.path("home/alice/Set/old.txt")), 7}};
    // Quotes, percent signs and underscores have a meaning in SQL literals or LIKE patterns, and
    // the last name has non-ASCII letters; each must come through the merge unaltered.
    const QStringList names{"plain.txt", "it's mine.txt", "50% off.txt", "a_b.txt", "aXb.txt", "ünï.txt"};
    for (int i = 0; i < 40; ++i) {
        // The running number keeps all 40 paths distinct although folders and names repeat: i = 7
        // gives "part1/7 it's mine.txt" with 107 bytes. Sizes differ as well, so a size stored
        // under the wrong path shows up.
        const QString name = QString("part%1/%2 %3").arg(i % 3).arg(i).arg(names.at(i % names.size()));
        const QString file = world.makeFile("home/alice/Set/" + name, QByteArray(100 + i, 'x'));
        expected[storedForm(file)] = 100 + i;
    }
    const QString setFile = world.path("alice-backupset.plist");
    PropertyList::write(setFile, QVariantList{world.path("home/alice/Set")});
    // Already past, so the job is due when the daemon starts. Fractions of a second are dropped
    // because the wait below compares the stored time with due.addDays(1) for exact equality.
    const QDateTime due = wholeSeconds(Clock::now().addSecs(-30));
    ASSERT_TRUE(SchedulesArchive::write({scheduledJob(due, 2, setFile)}));
    DaemonRun daemon(world);

    ASSERT_TRUE(
        waitFor([&] { return SchedulesArchive::read().value(0).scheduleTime() == due.addDays(1); }, 120))
        << scheduleSessionText().toStdString();
    const QString requests = TSLocalizedString("BGFilePath");
    EXPECT_TRUE(waitFor(
        [&] {
            return PropertyList::readDictionary(requests).value("alice").toMap().value("OpCode") == "bckp";
        },
        30))
        << "the run files its request at its end";
    const QString master = folder + "/alice.ib";
    // An absent Users list passes as well, so this wait proves something only after the one above
    // has seen the request filed. The master is read once both conditions hold.
    ASSERT_TRUE(waitFor(
        [&] {
            return PropertyList::readDictionary(requests).value("Users").toList().isEmpty() &&
                   !PropertyList::readDictionary(details).contains("BKPTimestamp");
        },
        45));
    const MasterContents contents = masterContents(master);
    EXPECT_EQ(contents.sizes, expected);
    // 41 rows: the seeded one plus 40 uploads.
    EXPECT_EQ(contents.rows, expected.size()) << "each file once";
    EXPECT_TRUE(QDir(folder).entryList({"*.ibt", "*.progress"}, QDir::Files).isEmpty());
}

// A stop of the service while the update run waits on the account service for the listing: the
// daemon ends the run at once and exits 0, the journal it had merged is in the master, nothing
// is left half-written, and the request waits for the next start.
TEST(FileListUpdateEndToEnd, AStopDuringTheUpdateRunEndsItWholeWithinFiveSeconds) {
    StandinWorld world;
    ASSERT_TRUE(world.started());
    world.putAccount("alice", world.classicAccount("alice-secret"));
    const QString folder = QDir::cleanPath(TSLocalizedString("LDBFolder").replace("%@", "alice"));
    const QString listed = storedForm(world.path("home/alice/Set/old.txt"));
    {
        NVDatabaseWrapper master;
        ASSERT_TRUE(master.initializeDatabaseAtPath(folder, "alice", 1));
        ASSERT_TRUE(master.insertRecord({listed, "listed", 7, "NA", "NA", false, "NA", "NA"}, false, 1));
        master.closeDatabase();
    }
    QMap<QString, qint64> expected{{listed, 7}};
    {
        // Prepares by hand the journal of a finished run, five files of 50 to 54 bytes, so no
        // backup has to run first. It is committed and completed before the daemon starts.
        EngineFileJournal journal(folder, "alice");
        for (int i = 0; i < 5; ++i) {
            const QString file =
                world.makeFile(QString("home/alice/Set/sent %1.txt").arg(i), QByteArray(50 + i, 'y'));
            journal.append({{"LDBFilePath", file}, {"LDBFileSize", 50 + i}});
            expected[storedForm(file)] = 50 + i;
        }
        ASSERT_TRUE(journal.commit({}));
        ASSERT_TRUE(journal.complete());
    }
    // The account service of this test takes the listing's connection and never answers it.
    QTcpServer silentService;
    // Without a port argument the system picks a free one, which serverPort() then reports for the
    // account details. The server is declared before the daemon and so outlives it, keeping the
    // listing unanswered throughout.
    ASSERT_TRUE(silentService.listen(QHostAddress::LocalHost));
    const QString service = QString("127.0.0.1:%1").arg(silentService.serverPort());
    const QString details = TSLocalizedString("LDBDetailsFilePath").replace("%@", "alice");
    ASSERT_TRUE(PropertyList::write(
        details, QVariantMap{{"User Name", "alice"},
                             {"Password", tessaryExtension::encryptedString("alice-secret")},
                             {"Server Address", service},
                             {"WebDAVServer", service},
                             {"Server IP", "127.0.0.1"},
                             {"Account Type", false}}));
    const QString requests = TSLocalizedString("BGFilePath");
    ASSERT_EQ(DaemonRequestFile(requests).fileRequest("alice", "bckp", {}), DaemonRequestFile::Filing::Filed);
    DaemonRun daemon(world);

    // The connection is the signal that the run has reached the listing, so the stop can't arrive
    // too early. The limit is in milliseconds and leaves ample room for the first poll.
    ASSERT_TRUE(silentService.waitForNewConnection(120000)) << "the update run never asked for the listing";
    ASSERT_EQ(::kill(static_cast<pid_t>(daemon.process().processId()), SIGTERM), 0);
    ASSERT_TRUE(daemon.process().waitForFinished(5000)) << "still running 5 s after the stop";
    // QProcess reports a process killed by an unhandled signal as CrashExit, so this shows that
    // the daemon handled SIGTERM and left by itself.
    EXPECT_EQ(daemon.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.process().exitCode(), 0);

    EXPECT_EQ(schedulerStateCode(), "0");
    EXPECT_TRUE(transferProcessesOf(world).isEmpty());
    const MasterContents contents = masterContents(folder + "/alice.ib");
    // Six entries: the seeded row and the five from the journal, merged although the listing never
    // came.
    EXPECT_EQ(contents.sizes, expected);
    EXPECT_EQ(contents.rows, expected.size());
    EXPECT_TRUE(QDir(folder).entryList({"*.progress"}, QDir::Files).isEmpty());
    EXPECT_EQ(DaemonRequestFile(requests).pendingUsers(), QStringList{"alice"});
}

} // namespace
