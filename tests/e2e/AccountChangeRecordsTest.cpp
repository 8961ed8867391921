// The logs and records a rename, a move back and a delete leave: a session log each on this
// computer, and a record with the operation's log in the account's hidden log folder, where the
// account's web site lists them. The move back and the delete have the tool count the used quota
// again.
#include "InteractiveBackupFixture.h"
#include "OnlineLogController.h"
#include "TestTime.h"

#include <QTest>

#include <algorithm>

namespace InteractiveRuns {
namespace {

constexpr int kWaitMs = 60000;

class AccountChangeRecords : public InteractiveBackup {
protected:
    // The folder's name is built from the shell's own run settings and this computer's name, so
    // the test looks where this computer's uploads go.
    QString logFolder() const {
        const QString folder =
            RunReport::uploadFolderName(shell->interactiveRun().mFolderNameForMultiplePCBackup,
                                        FolderNameRule::remoteFolderName(ComputerName::name()));
        return world.stored("alice", "backup_restore_logs_do_not_delete/" + folder);
    }

    // The records of the account's log folder, each as its fields; they must parse as XML.
    QList<QMap<QString, QString>> records() const {
        QList<QMap<QString, QString>> found;
        // QDir lists by name unless told otherwise, so the records come in file-name order and,
        // within a file, in document order.
        for (const QString& name : QDir(logFolder()).entryList({"*.xml"}, QDir::Files)) {
            QXmlStreamReader reader(fileContents(logFolder() + "/" + name));
            while (!reader.atEnd()) {
                if (reader.readNext() != QXmlStreamReader::StartElement)
                    continue;
                // A `record` element opens a new map and later elements fill the last one. The
                // `records` root is skipped, as is anything before the first record.
                if (reader.name() == QLatin1String("record"))
                    found.append(QMap<QString, QString>());
                else if (reader.name() != QLatin1String("records") && !found.isEmpty())
                    found.last().insert(reader.name().toString(), reader.readElementText());
            }
            // The loop also ends on malformed XML, since `atEnd` is true after an error; only this
            // check tells the two apart.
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
        // The space before the star ends the operation's name, so a longer name that merely begins
        // with it does not match.
        for (const QString& name : QDir(folder).entryList({operation + " *"}, QDir::Files))
            text += tessaryExtension::loadStringFromFile(folder + "/" + name);
        return text;
    }

    // The count covers the tool's recorded runs so far, so callers compare it with an earlier
    // count.
    qsizetype quotaRuns() const {
        const QList<QStringList> runs = world.toolRuns();
        return std::count_if(runs.cbegin(), runs.cend(),
                             [](const QStringList& arguments) { return arguments.contains("--calc-quota"); });
    }

    // Waits first for the shell to be idle, then for the log uploads. An idle shell passes at
    // once, so call this only after the change has been started.
    bool changeEnded() {
        const bool ended = QTest::qWaitFor(
            [&] {
                return shell->mainWindowState().remoteBusySheet.isEmpty() &&
                       !shell->flags().deleteRequestRunning;
            },
            TestTime::scaled(kWaitMs));
        return ended && OnlineLogController::SharedOnlineLogController().waitForUploads(kWaitMs);
    }
};

TEST_F(AccountChangeRecords, RenamesAMoveBackAndADeleteLeaveTheirLogsAndRecordsOnTheAccount) {
    logIn({"orka", true, false, false});
    writeBytes(world.stored("alice", "Pictures/a.txt"), "A");
    // Occupies the name that the second rename asks for, which makes that rename fail.
    writeBytes(world.stored("alice", "Pictures/taken.txt"), "K");
    writeBytes(world.storage() + "/trash/alice/t.txt", "T");

    shell->setSelectedRemotePath("/Pictures/a.txt");
    shell->renameSelectedRemoteItem("b.txt");
    ASSERT_TRUE(changeEnded());
    ASSERT_TRUE(QFileInfo::exists(world.stored("alice", "Pictures/b.txt")));
    shell->setSelectedRemotePath("/Pictures/b.txt");
    shell->renameSelectedRemoteItem("taken.txt");
    ASSERT_TRUE(changeEnded());
    const QString taken = "An older item named \"taken.txt\" already exists in this location.";
    ASSERT_FALSE(windows.sheets.isEmpty());
    EXPECT_EQ(windows.sheets.last().text, taken);
    const qsizetype quotaRunsBefore = quotaRuns();
    shell->moveBackFromTrash({"/t.txt"});
    ASSERT_TRUE(changeEnded());
    EXPECT_EQ(fileContents(world.stored("alice", "t.txt")), "T");
    EXPECT_TRUE(QTest::qWaitFor([&] { return quotaRuns() > quotaRunsBefore; }, TestTime::scaled(kWaitMs)));
    // The move's recount must be over before the next baseline is taken, or it could pass for the
    // delete's.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !shell->flags().recalculateClicked; }, TestTime::scaled(kWaitMs)));
    const qsizetype quotaRunsAfterMove = quotaRuns();
    shell->deleteRemotePaths({"/Pictures/taken.txt"}, false);
    ASSERT_TRUE(changeEnded());
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", "Pictures/taken.txt")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return quotaRuns() > quotaRunsAfterMove; }, TestTime::scaled(kWaitMs)));

    struct Expected {
        const char* optype;
        const char* status;
        QString logLine;
    };
    // In the order the changes were made; the second rename's log line is the very text its sheet
    // showed.
    const Expected expected[] = {
        {"Rename", "Success", "Renamed '/Pictures/a.txt' to '/Pictures/b.txt'"},
        {"Rename", "Failure", taken},
        {"Move to Original", "Success", "Moved to original location: /t.txt"},
        {"Delete", "Success", "Deleted: /Pictures/taken.txt"},
    };
    const QList<QMap<QString, QString>> found = records();
    // Stops here on a mismatch, because the loop indexes `expected` by the records' count.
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
        EXPECT_TRUE(uploadedLog(record.value("lpath")).contains(expected[i].logLine))
            << record.value("lpath").toStdString() << ": "
            << uploadedLog(record.value("lpath")).toStdString();
    }

    // Both renames' logs are joined here, so the success and the refusal are found in one text.
    const QString renames = sessionLogs("Rename");
    for (const QString& line :
         {QString("Successfully logged on to 'alice' account"),
          QString("Renamed '/Pictures/a.txt' to '/Pictures/b.txt'"), taken, QString("alice has logged out")})
        EXPECT_TRUE(renames.contains(line)) << line.toStdString() << " in " << renames.toStdString();
    // The session log's file name says "Put_Back" for what the account's record calls "Move to
    // Original".
    EXPECT_TRUE(sessionLogs("Put_Back").contains("Moved to original location: /t.txt"));
    EXPECT_TRUE(sessionLogs("Delete").contains("Number of files deleted: 1"))
        << sessionLogs("Delete").toStdString();
}

} // namespace
} // namespace InteractiveRuns
