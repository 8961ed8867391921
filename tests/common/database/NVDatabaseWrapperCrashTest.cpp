#include "DatabaseTestSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace dbtest;

namespace {

// The master's content in a few figures that tell the state before the merge, the state after
// it, and any state in between apart.
struct MasterState {
    qint64 rows = -1;
    qint64 sizeSum = -1;
    qint64 newRows = -1;
    qint64 localDates = -1;
    bool operator==(const MasterState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MasterState& s) {
    return out << "{rows " << s.rows << ", sizes " << s.sizeSum << ", new " << s.newRows << ", local "
               << s.localDates << "}";
}

// Opening the master after a crash rolls back what an unfinished merge left in it.
MasterState stateOf(const QString& masterPath, QString* integrity) {
    MasterState state;
    FMDatabase db(masterPath);
    if (!db.open())
        return state;
    *integrity = db.stringForQuery("PRAGMA integrity_check");
    std::unique_ptr<FMResultSet> rs =
        db.executeQuery("SELECT count(*), sum(FILE_SIZE), sum(FILE_LMD = 'new'), sum(BKSET_LMD = 'local') "
                        "FROM FILE_TABLE");
    if (rs && rs->next())
        state = {rs->int64ForColumnIndex(0), rs->int64ForColumnIndex(1), rs->int64ForColumnIndex(2),
                 rs->int64ForColumnIndex(3)};
    return state;
}

// A master of 25,000 listed files and a journal that updates 15,000 of them, adds 25,000 and
// deletes five folders, three of which hold rows (3,000). Written with SQL, so that the big
// files are quick to make.
void writeTemplate(const QString& folder, QString* journalName) {
    NVDatabaseWrapper wrapper;
    ASSERT_TRUE(wrapper.initializeDatabaseAtPath(folder, kUser, 1));
    ASSERT_TRUE(wrapper.performUpdate(
        "WITH RECURSIVE n(i) AS (SELECT 25000 UNION ALL SELECT i + 1 FROM n WHERE i < 49999) "
        "INSERT INTO FILE_TABLE SELECT printf('\\Users\\bob\\F%03d\\file %06d.txt', i / 1000, i), 'old', i, "
        "'NA', 'NA', 0, 'local', 'local' FROM n"));
    QString progress;
    ASSERT_TRUE(wrapper.initializeDatabaseAtPathFor1000(folder, kUser, 0, nullptr, &progress));
    ASSERT_TRUE(wrapper.performUpdate(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39999) "
        "INSERT INTO FILE_TABLE_TEMP SELECT printf('\\Users\\bob\\F%03d\\file %06d.txt', i / 1000, i), "
        "'new', "
        "3 * i, 'NA', 'NA', 0, 'INSERT', 'NA', 'NA' FROM n"));
    ASSERT_TRUE(wrapper.performUpdate(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4) "
        "INSERT INTO FILE_TABLE_TEMP SELECT printf('\\Users\\bob\\F%03d\\', 20 * i), 'NA', 0, '', '', 0, "
        "'DELETE', '', '' FROM n"));
    ASSERT_TRUE(wrapper.unInitializeDatabase());
    *journalName = QFileInfo(progress.chopped(int(QStringLiteral(".progress").size()))).fileName();
}

void copyTemplate(const QString& from, const QString& to, const QString& journalName) {
    QDir(to).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(to));
    for (const QString& name : {kUser + ".ib", journalName})
        ASSERT_TRUE(QFile::copy(from + "/" + name, to + "/" + name)) << name.toStdString();
}

// A child process that merges the folder's journals, as the daemon does.
pid_t startMerge(const QString& folder) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        NVDatabaseWrapper wrapper;
        ::_exit(wrapper.cleanupDatabaseAtPath(folder, kUser) ? 0 : 1);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(NVDatabaseWrapperCrash, KillDuringAMergeLeavesTheOldOrTheNewMaster) {
    TempRoot root;
    const QString templateFolder = root.path("template");
    QString journalName;
    ASSERT_NO_FATAL_FAILURE(writeTemplate(templateFolder, &journalName));
    QString integrity;
    const MasterState before = stateOf(templateFolder + "/bob.ib", &integrity);
    ASSERT_EQ(before.rows, 25000);

    // The whole merge, uninterrupted, gives the new state and the time the kills are spread over.
    const QString reference = root.path("reference");
    ASSERT_NO_FATAL_FAILURE(copyTemplate(templateFolder, reference, journalName));
    QElapsedTimer timer;
    timer.start();
    const pid_t referencePid = startMerge(reference);
    ASSERT_GT(referencePid, 0);
    const int referenceStatus = waitFor(referencePid);
    const qint64 mergeMicroseconds = timer.nsecsElapsed() / 1000;
    ASSERT_TRUE(WIFEXITED(referenceStatus) && WEXITSTATUS(referenceStatus) == 0);
    const MasterState after = stateOf(reference + "/bob.ib", &integrity);
    ASSERT_EQ(after.rows, 47000);
    ASSERT_NE(after, before);
    ASSERT_FALSE(QFileInfo::exists(reference + "/" + journalName));

    // -1: killed as soon as the merge has begun to change the master (its rollback journal exists).
    const double moments[] = {-1, 0.02, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 1.0};
    for (const double moment : moments) {
        SCOPED_TRACE(testing::Message() << "killed at " << moment);
        const QString trial = root.path("trial");
        ASSERT_NO_FATAL_FAILURE(copyTemplate(templateFolder, trial, journalName));
        const QString rollbackJournal = trial + "/bob.ib-journal";
        const pid_t pid = startMerge(trial);
        ASSERT_GT(pid, 0);
        if (moment < 0) {
            bool sawRollbackJournal = false;
            for (int polls = 0; polls < 20000 && !sawRollbackJournal; ++polls) {
                sawRollbackJournal = QFileInfo(rollbackJournal).size() > 0;
                if (!sawRollbackJournal)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            EXPECT_TRUE(sawRollbackJournal) << "the merge was never caught in its transaction";
        } else {
            std::this_thread::sleep_for(
                std::chrono::microseconds(qint64(double(mergeMicroseconds) * moment)));
        }
        ::kill(pid, SIGKILL);
        waitFor(pid);

        integrity.clear();
        const MasterState state = stateOf(trial + "/bob.ib", &integrity);
        EXPECT_EQ(integrity, "ok");
        EXPECT_TRUE(state == before || state == after)
            << state << " is neither " << before << " nor " << after;
        if (moment < 0) {
            EXPECT_EQ(state, before);
        }
        // The old state means the journal was not merged: it must still be there.
        if (state == before) {
            EXPECT_TRUE(QFileInfo::exists(trial + "/" + journalName));
        }

        // The next cleanup completes what the killed one began.
        NVDatabaseWrapper wrapper;
        wrapper.cleanupDatabaseAtPath(trial, kUser);
        EXPECT_EQ(stateOf(trial + "/bob.ib", &integrity), after);
        EXPECT_FALSE(QFileInfo::exists(trial + "/" + journalName));
    }
}
