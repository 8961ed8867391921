#include "InterruptedDeleteRecovery.h"
#include "DaemonRequestFile.h"
#include "DeleteRunFiles.h"
#include "EngineFileJournal.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"
#include "TestTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

namespace {

constexpr int kWaitMs = 30000;

QByteArray deletedLine(const QString& path) {
    return "<item op=\"deleted\" fname=\"" + path.toUtf8() + "\"/>\n";
}

// An Orka account whose last delete was cut short: what the delete left in its folder is there
// when the account logs in.
class InterruptedDeleteRecoveryShell : public ShellWorld {
protected:
    QString userFolder() {
        return controller().writablePathForApplicationFile(NorvaneforMacController::kUserFolder);
    }
    QString ldbFolder() { return controller().pathForApplicationFile(NorvaneforMacController::kLDBFolder); }
    QString requestFile() {
        return controller().pathForApplicationFile(NorvaneforMacController::kBGFilePath);
    }
    QString sessionLogs() {
        return controller().pathForApplicationFile(NorvaneforMacController::kSessionLogsFolderPath);
    }

    // The paths the journals beside the master record as deleted.
    QSet<QString> journalDeletes() {
        QSet<QString> paths;
        for (const QString& name : QDir(ldbFolder()).entryList({"*.ibt"}, QDir::Files)) {
            FMDatabase journal(ldbFolder() + "/" + name);
            if (!journal.open())
                continue;
            std::unique_ptr<FMResultSet> rows =
                journal.executeQuery("SELECT FILEPATH FROM FILE_TABLE_TEMP WHERE OPERATION_TYPE = 'DELETE'");
            while (rows && rows->next())
                paths.insert(rows->stringForColumnIndex(0));
        }
        return paths;
    }

    QString deleteSessionText() {
        QString text;
        for (const QString& name : QDir(sessionLogs()).entryList({"Delete *"}, QDir::Files))
            text += QString::fromUtf8(bytesOf(sessionLogs() + "/" + name));
        return text;
    }

    // The login, and the recovery it starts to its end. The login asks the daemon for a listing
    // of its own; that request is taken out at once, before the recovery can have filed anything,
    // so that the queue shows only the recovery's.
    bool logInAndRecover() {
        if (!controller().onLoginSuccess())
            return false;
        QFile::remove(requestFile());
        const DeleteRunFiles files(userFolder());
        return QTest::qWaitFor([&] { return !files.anyLeft(); }, TestTime::scaled(kWaitMs));
    }
};

} // namespace

// Only what the tool said it deleted and the list asked for (a listed path or one under a listed
// folder) leaves the database, through a journal for the daemon's merge and a request to it; an
// image's thumbnails, the account's root, a path nobody listed, a line cut off by the kill and a
// list without output record nothing. Both files go in every case. The session lines land in a
// folder that the recovery's writing made, private to the user.
TEST_F(InterruptedDeleteRecoveryShell, WhatTheToolSaidItDeletedOfTheListIsRecordedAndTheFilesGo) {
    fillSession("alice", true);
    ASSERT_TRUE(QDir(sessionLogs()).removeRecursively());
    struct Case {
        const char* label;
        std::optional<QByteArray> list;
        std::optional<QByteArray> output;
        QStringList recorded;
    };
    const Case cases[] = {
        {"cut short in the middle",
         "/Docs/a.txt\n/Docs/b.jpg\n/Docs/b.jpg_THINT\n/Docs/b.jpg_THSML\n/Docs/c.txt\n/Folder\n",
         deletedLine("/Docs/a.txt") + deletedLine("/Docs/b.jpg") + deletedLine("/Docs/b.jpg_THINT") +
             deletedLine("/Folder/inner.txt") + "<item op=\"deleted\" fname=\"/Docs/c.t",
         {"/Docs/a.txt", "/Docs/b.jpg", "/Folder/inner.txt"}},
        {"unrequested paths",
         "/Docs/a.txt\n",
         deletedLine("/other.txt") + deletedLine("/") + deletedLine("/Docs") +
             deletedLine("/Docs/a.txt.old") + deletedLine("/Docs/a.txt"),
         {"/Docs/a.txt"}},
        {"the root listed", "/\n\n", deletedLine("/") + deletedLine("/x.txt"), {}},
        {"no output saved", "/Docs/a.txt\n", std::nullopt, {}},
        {"no list", std::nullopt, deletedLine("/Docs/a.txt"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DeleteRunFiles files(userFolder());
        if (c.list)
            writeBytes(files.listPath(), *c.list);
        if (c.output)
            writeBytes(files.outputPath(), *c.output);
        const QSet<QString> before = journalDeletes();
        const qsizetype sessionBefore = deleteSessionText().size();
        ASSERT_TRUE(logInAndRecover());
        QSet<QString> expected = before;
        for (const QString& path : c.recorded)
            expected.insert(EngineFileJournal::databasePath(path, QString()));
        EXPECT_EQ(journalDeletes(), expected);
        EXPECT_EQ(DaemonRequestFile(requestFile()).pendingUsers(),
                  c.recorded.isEmpty() ? QStringList() : QStringList{"alice"});
        const QString written = deleteSessionText().mid(sessionBefore);
        EXPECT_TRUE(written.contains(InterruptedDeleteRecovery::kCompletedLine.arg(c.recorded.size())))
            << written.toStdString();
    }
    EXPECT_TRUE(deleteSessionText().contains("Deleted: /Folder/inner.txt"));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(sessionLogs()).permissions() & others, QFile::Permissions());
}

// A login after a delete that ended as it should finds nothing to complete: no journal, no
// request, no session log.
TEST_F(InterruptedDeleteRecoveryShell, ALoginWithNothingLeftDoesNothing) {
    fillSession("alice", true);
    ASSERT_TRUE(logInAndRecover());
    QTest::qWait(200);
    EXPECT_TRUE(journalDeletes().isEmpty());
    EXPECT_FALSE(DaemonRequestFile(requestFile()).exists());
    EXPECT_TRUE(deleteSessionText().isEmpty());
}
