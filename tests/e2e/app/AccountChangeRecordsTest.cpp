// The logs and records a rename, a move back, a delete and a sync that could not list its folder
// leave: a session log each on this computer, and a record with the operation's log in the
// account's hidden log folder, where the account's web site lists them. The move back and the
// delete have the tool count the used quota again.
#include "AccountChangeController.h"
#include "ClassicDeleteJob.h"
#include "InteractiveBackupFixture.h"
#include "LifecycleServices.h"
#include "OnlineLogController.h"
#include "RemoteTreeModel.h"
#include "SyncListingJob.h"
#include "TestTime.h"

#include <QTest>

#include <algorithm>

namespace InteractiveRuns {
namespace {

constexpr int kWaitMs = 60000;
// Spread by the bulk test over ten folders of a thousand files each.
constexpr int kBulkPaths = 10000;

// The tests start a change through the shell, wait for it with changeEnded(), and then compare
// three traces of it: the account's records, the log each record points to, and this computer's
// session logs.
class AccountChangeRecords : public InteractiveBackup {
protected:
    // Builds the folder's name with the rules of RunReport and FolderNameRule, from the shell's
    // own backup folder name and this computer's name, so the test has no fixed name to keep in
    // step.
    QString logFolder() const {
        const QString folder =
            RunReport::uploadFolderName(shell->interactiveRun().mFolderNameForMultiplePCBackup,
                                        FolderNameRule::remoteFolderName(ComputerName::name()));
        return world.stored("alice", "backup_restore_logs_do_not_delete/" + folder);
    }

    // The records of the account's log folder, each as its fields; they must parse as XML.
    QList<QMap<QString, QString>> records() const {
        QList<QMap<QString, QString>> found;
        // QDir lists by name unless told otherwise, so the records come in the order of their file
        // names. The tests that compare by position or take the last record rely on that being the
        // order of the operations.
        for (const QString& name : QDir(logFolder()).entryList({"*.xml"}, QDir::Files)) {
            QXmlStreamReader reader(fileContents(logFolder() + "/" + name));
            while (!reader.atEnd()) {
                if (reader.readNext() != QXmlStreamReader::StartElement)
                    continue;
                // A record element opens a new map and the elements after it fill that map; the
                // root element is passed over. readElementText() also moves the reader past the
                // element's end.
                if (reader.name() == QLatin1String("record"))
                    found.append(QMap<QString, QString>());
                else if (reader.name() != QLatin1String("records") && !found.isEmpty())
                    found.last().insert(reader.name().toString(), reader.readElementText());
            }
            // A parse error also makes atEnd() true, so a broken file ends the loop and is
            // reported here instead of passing as a shorter list.
            EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        }
        return found;
    }

    QString uploadedLog(const QString& name) const {
        return QString::fromUtf8(fileContents(logFolder() + "/log/" + name));
    }

    // The text of this computer's session logs of one operation.
    QString sessionLogs(const QString& operation) const {
        const QString folder = shell->pathForApplicationFile(NorvaneforMacController::kSessionLogsFolderPath);
        QString text;
        // The space after the operation keeps out logs of another operation whose name merely
        // begins the same way. With no matching file the text stays empty, and a check for a line
        // in it fails.
        for (const QString& name : QDir(folder).entryList({operation + " *"}, QDir::Files))
            text += tessaryExtension::loadStringFromFile(folder + "/" + name);
        return text;
    }

    // The count covers the tool's runs so far, so a test takes it before a change and waits for it
    // to grow.
    qsizetype quotaRuns() const {
        const QList<QStringList> runs = world.toolRuns();
        return std::count_if(runs.cbegin(), runs.cend(),
                             [](const QStringList& arguments) { return arguments.contains("--calc-quota"); });
    }

    // Call it after the change was started: with no busy sheet and no delete running it takes the
    // change as ended at once.
    bool changeEnded() {
        const bool ended = QTest::qWaitFor(
            [&] {
                return shell->mainWindowState().remoteBusySheet.isEmpty() &&
                       !shell->flags().deleteRequestRunning;
            },
            TestTime::scaled(kWaitMs));
        // The records reach the account by an upload that may outlast the change itself, so
        // reading them before this wait could miss the newest one. Uploads are not waited for when
        // the change did not end.
        return ended && OnlineLogController::SharedOnlineLogController().waitForUploads(kWaitMs);
    }

    RemoteTreeModel& tree() { return *windows.remoteTree; }

    // Lists the account down to the folder, one level at a time, as the outline's expansion does.
    bool listDownTo(const QString& folder) {
        static_cast<LifecycleServices*>(shell)->fetchFilesFromServer("/");
        QString path;
        // For "/home/alice" the path is first "/home" and then "/home/alice": a node is in the
        // tree only once its parent has been listed.
        for (const QString& part : folder.split('/', Qt::SkipEmptyParts)) {
            path += "/" + part;
            const bool listed = QTest::qWaitFor(
                [&] {
                    // The tree may not exist yet, and the node appears when its parent's listing
                    // arrives; until then the wait goes on.
                    if (!windows.remoteTree || !tree().nodeAtPath(path))
                        return false;
                    const QModelIndex index = tree().indexOfNode(tree().nodeAtPath(path));
                    // Asks for the folder's own listing too, so when the last level is done the
                    // files in it are in the tree as well.
                    if (tree().canFetchMore(index))
                        tree().fetchMore(index);
                    return shell->mainWindowState().remoteBusySheet.isEmpty() && !tree().canFetchMore(index);
                },
                TestTime::scaled(kWaitMs));
            if (!listed)
                return false;
        }
        return true;
    }

    bool sheetShown(const QString& context) {
        // Looks at the newest sheet alone, so an older one with the same context satisfies it
        // unless the list is cleared first.
        return QTest::qWaitFor(
            [&] { return !windows.sheets.isEmpty() && windows.sheets.last().context == context; },
            TestTime::scaled(kWaitMs));
    }
};

TEST_F(AccountChangeRecords, RenamesAMoveBackAndADeleteLeaveTheirLogsAndRecordsOnTheAccount) {
    logIn({"orka", true, false, false});
    // One file to rename, one whose name blocks the second rename, and one in the trash to move
    // back.
    writeBytes(world.stored("alice", "Pictures/a.txt"), "A");
    writeBytes(world.stored("alice", "Pictures/taken.txt"), "K");
    writeBytes(world.storage() + "/trash/alice/t.txt", "T");

    shell->setSelectedRemotePath("/Pictures/a.txt");
    shell->accountChanges().renameSelectedRemoteItem("b.txt");
    ASSERT_TRUE(changeEnded());
    ASSERT_TRUE(QFileInfo::exists(world.stored("alice", "Pictures/b.txt")));
    shell->setSelectedRemotePath("/Pictures/b.txt");
    // The target exists, so this rename must fail; it still has to leave a record and a log of its
    // own.
    shell->accountChanges().renameSelectedRemoteItem("taken.txt");
    ASSERT_TRUE(changeEnded());
    const QString taken = "An older item named \"taken.txt\" already exists in this location.";
    ASSERT_FALSE(windows.sheets.isEmpty());
    EXPECT_EQ(windows.sheets.last().text, taken);
    const qsizetype quotaRunsBefore = quotaRuns();
    shell->accountChanges().moveBackFromTrash({"/t.txt"});
    ASSERT_TRUE(changeEnded());
    EXPECT_EQ(fileContents(world.stored("alice", "t.txt")), "T");
    // changeEnded() does not wait for the quota count, so its run is awaited separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return quotaRuns() > quotaRunsBefore; }, TestTime::scaled(kWaitMs)));
    // The move's count has to be over before the next baseline is taken, so that the growth seen
    // later belongs to the delete.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !shell->flags().recalculateClicked; }, TestTime::scaled(kWaitMs)));
    const qsizetype quotaRunsAfterMove = quotaRuns();
    shell->accountChanges().deleteRemotePaths({"/Pictures/taken.txt"}, false);
    ASSERT_TRUE(changeEnded());
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", "Pictures/taken.txt")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return quotaRuns() > quotaRunsAfterMove; }, TestTime::scaled(kWaitMs)));

    struct Expected {
        const char* optype;
        const char* status;
        QString logLine;
    };
    // In the order the operations ran, since the records are compared by position.
    const Expected expected[] = {
        {"Rename", "Success", "Renamed '/Pictures/a.txt' to '/Pictures/b.txt'"},
        {"Rename", "Failure", taken},
        {"Move to Original", "Success", "Moved to original location: /t.txt"},
        {"Delete", "Success", "Deleted: /Pictures/taken.txt"},
    };
    const QList<QMap<QString, QString>> found = records();
    // Fatal, because the loop below indexes expected by the records found and a surplus record
    // would read past the array.
    ASSERT_EQ(found.size(), std::size(expected));
    for (qsizetype i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].optype);
        const QMap<QString, QString>& record = found.at(i);
        EXPECT_EQ(record.value("optype"), expected[i].optype);
        EXPECT_EQ(record.value("status"), expected[i].status);
        EXPECT_EQ(record.value("uname"), "alice");
        // For the first entry this looks for "!!!Success!!!Rename Start Time : ".
        EXPECT_TRUE(record.value("content").contains(
            QString("!!!%1!!!%2 Start Time : ").arg(expected[i].status, expected[i].optype)))
            << record.value("content").toStdString();
        // The record's lpath is the name of the operation's log in the log subfolder.
        EXPECT_TRUE(uploadedLog(record.value("lpath")).contains(expected[i].logLine))
            << record.value("lpath").toStdString() << ": "
            << uploadedLog(record.value("lpath")).toStdString();
    }

    // The text joins the logs of both renames, so it has to hold the success of one and the
    // refusal of the other.
    const QString renames = sessionLogs("Rename");
    for (const QString& line :
         {QString("Successfully logged on to 'alice' account"),
          QString("Renamed '/Pictures/a.txt' to '/Pictures/b.txt'"), taken, QString("alice has logged out")})
        EXPECT_TRUE(renames.contains(line)) << line.toStdString() << " in " << renames.toStdString();
    // The session log of a move back is named "Put_Back", while its record says "Move to
    // Original".
    EXPECT_TRUE(sessionLogs("Put_Back").contains("Moved to original location: /t.txt"));
    EXPECT_TRUE(sessionLogs("Delete").contains("Number of files deleted: 1"))
        << sessionLogs("Delete").toStdString();
}

// A sync whose listing fails changes nothing on the account, and says so where every change of
// the account does: a session log of its own and a failure record whose log names the folder it
// could not compare and what the user was told; never a list to delete.
TEST_F(AccountChangeRecords, ASyncWhoseListingFailsLeavesAFailureRecordThatSaysWhat) {
    logIn({"orka", true, false, false});
    const QString local = QFileInfo(world.path("home/alice/Docs")).absoluteFilePath();
    ASSERT_TRUE(QDir().mkpath(local));
    // Stored on the account under the local path without its leading slash, and absent from the
    // local folder. That makes it the file that would be lost if a failed listing were acted on.
    writeBytes(world.stored("alice", local.mid(1) + "/gone.txt"), "G");
    // The folder's row must be in the tree before its check box can be ticked.
    ASSERT_TRUE(listDownTo(local)) << traceText().toStdString();
    const QModelIndex folder = tree().indexOfNode(tree().nodeAtPath(local));
    ASSERT_TRUE(tree().setData(folder.siblingAtColumn(RemoteTreeModel::CheckColumn), Qt::Checked,
                               Qt::CheckStateRole));
    ASSERT_TRUE(changeEnded());

    const struct {
        const char* fault;
        QString alert;
    } cases[] = {
        {"nvorka: connection reset by peer", SyncListingJob::kRetrieveAlert},
        {"account is under maintenance", SyncListingJob::kMaintenanceAlert},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // The second case finds the first one's record already there, so the growth is checked and
        // not the total.
        const qsizetype recordsBefore = records().size();
        putFault({"orka", true, false, false}, {{"fault", c.fault}, {"faultCount", 1}});
        // Removes the previous case's sheets, which could otherwise satisfy the waits below before
        // this sync has shown anything.
        windows.sheets.clear();
        shell->performAction("onSyncButtonClick:");
        ASSERT_TRUE(sheetShown("Sync"));
        // Ends the question in place of the user's click, which lets the sync start.
        shell->sheetDidEnd(1, "Sync");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !windows.sheets.isEmpty() && windows.sheets.last().text == c.alert; },
            TestTime::scaled(kWaitMs)))
            << windows.sheets.value(windows.sheets.size() - 1).text.toStdString()
            << traceText().toStdString();
        // The alert may be up before the record is uploaded, so this wait must come before the
        // records are read.
        ASSERT_TRUE(changeEnded());
        EXPECT_FALSE(shell->isJobsInProgress());
        EXPECT_TRUE(QFileInfo::exists(world.stored("alice", local.mid(1) + "/gone.txt")));

        const QList<QMap<QString, QString>> found = records();
        // Exactly one more: the failed sync must neither go unrecorded nor be recorded twice.
        ASSERT_EQ(found.size(), recordsBefore + 1);
        const QMap<QString, QString>& record = found.last();
        EXPECT_EQ(record.value("optype"), "Sync");
        EXPECT_EQ(record.value("status"), "Failure");
        const QString compared = "Unable to compare '" + local + "' with the account.";
        for (const QString& line : {compared, c.alert}) {
            EXPECT_TRUE(uploadedLog(record.value("lpath")).contains(line))
                << line.toStdString() << " in " << uploadedLog(record.value("lpath")).toStdString();
            EXPECT_TRUE(sessionLogs("Sync").contains(line)) << sessionLogs("Sync").toStdString();
        }
    }
}

// Ten thousand paths of a classic account deleted as the browser's confirmed delete starts them:
// the delete ends with every one of them gone from the account and counted in its session log,
// with no failure told, and the account's other file kept.
TEST_F(AccountChangeRecords, ADeleteOfTenThousandPathsEndsWithEveryPathGone) {
    logIn({"classic", false, false, false});
    // The classic delete goes to the account service's script.
    const QString service = QString("127.0.0.1:%1").arg(world.httpsPort());
    shell->session().gQuotaServerName = service;
    shell->session().gWebDAVServerName = service;
    QStringList paths;
    for (int index = 0; index < kBulkPaths; ++index) {
        // Index 2500 gives "/bulk/2/f 2500.txt": the folder is the index divided by 1000, and the
        // name holds a space that has to survive the request.
        paths << QString("/bulk/%1/f %2.txt").arg(index / 1000).arg(index);
        writeBytes(world.stored("alice", paths.last().mid(1)), "x");
    }
    // Lies in the parent of the deleted folders, so a delete that took all of "/bulk" would be
    // noticed.
    writeBytes(world.stored("alice", "bulk/kept.txt"), "kept");
    ASSERT_TRUE(changeEnded());
    // The check for the failure alert at the end must see sheets of this delete alone.
    windows.sheets.clear();

    shell->accountChanges().deleteRemotePaths(paths, false);
    // The busy sheet has to be up as soon as the call returns; otherwise the wait below could take
    // the delete as ended before it began.
    EXPECT_EQ(shell->mainWindowState().remoteBusySheet, "Deleting...");
    // The same condition as in changeEnded(), but with ten times its limit for the many paths.
    // Uploads are not awaited, as this test reads no records.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shell->mainWindowState().remoteBusySheet.isEmpty() && !shell->flags().deleteRequestRunning;
        },
        TestTime::scaled(10 * kWaitMs)))
        << traceText().right(3000).toStdString();
    // Counts what is left, so a failure shows one number instead of thousands of messages.
    const qsizetype left = std::count_if(paths.cbegin(), paths.cend(), [&](const QString& path) {
        return QFileInfo::exists(world.stored("alice", path.mid(1)));
    });
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(QFileInfo::exists(world.stored("alice", "bulk/kept.txt")));
    EXPECT_TRUE(sessionLogs("Delete").contains(QString("Number of files deleted: %1").arg(kBulkPaths)))
        << sessionLogs("Delete").right(2000).toStdString();
    EXPECT_TRUE(std::none_of(windows.sheets.cbegin(), windows.sheets.cend(), [](const SheetRequest& sheet) {
        return sheet.text == ClassicDeleteJob::kFailureAlert;
    }));
}

} // namespace
} // namespace InteractiveRuns
