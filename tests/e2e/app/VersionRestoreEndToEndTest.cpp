// A stored version restored from the version sheet of the application's core against the stand-in
// world: the restore run takes it on engine one, and the run's record reaches the account.
#include "InteractiveBackupFixture.h"
#include "NVVersion.h"
#include "RemoteBrowser.h"
#include "VersionSheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace InteractiveRuns;

const QString kFile = QStringLiteral("/Docs/f é.txt");

class VersionRestore : public InteractiveBackup {
protected:
    // Versions 7, 42 and 100 of the file, each with bytes of its own, beside its current bytes;
    // version 42 is large enough for a slowed transfer to be cancelled while it runs.
    void storeVersions() {
        writeBytes(world.stored("alice", kFile), "current bytes");
        const QList<QPair<int, QByteArray>> versions{
            {7, "version seven"}, {42, QByteArray(1 << 20, 'f')}, {100, "hundred"}};
        for (const auto& [number, bytes] : versions)
            writeBytes(world.stored("alice", kFile + QString("_TSVER%1").arg(number, 3, 10, QChar('0'))),
                       bytes);
    }

    // The browser's version history of the file, its rows listed; a sheet of an earlier shell is
    // gone with it.
    VersionSheet* openVersions() {
        windows.versionSheet = nullptr;
        shell->setSelectedRemotePath(kFile);
        shell->remoteBrowser().showVersionHistory();
        if (!waitFor([&] { return windows.versionSheet && windows.versionSheet->rowCount() > 0; }, 120))
            return nullptr;
        return windows.versionSheet;
    }

    // The restore button on the row of the version, into the folder; the run it started.
    TwoEngineRun* restoreVersion(VersionSheet& sheet, qint64 version, const QString& target) {
        const QList<NVVersion>& rows = sheet.versionsArray();
        for (int row = 0; row < rows.size(); ++row)
            if (rows.at(row).versionID() == version)
                sheet.select(row);
        sheet.restoreTo(target);
        TwoEngineRun* run = shell->interactiveRunHost().run();
        return run && run->isRestore() ? run : nullptr;
    }
};

// Exactly the chosen version's bytes come back, by one engine-one run of the version's list, and
// the run's key file goes with its end.
TEST_F(VersionRestore, RestoringVersionSevenGivesExactlyItsBytes) {
    logIn({"Orka, own key", true, false, true});
    storeVersions();
    VersionSheet* sheet = openVersions();
    ASSERT_NE(sheet, nullptr) << traceText().toStdString();
    EXPECT_EQ(sheet->rowCount(), 3);
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));
    const qsizetype runsBefore = world.toolRuns().size();

    TwoEngineRun* run = restoreVersion(*sheet, 7, target);
    ASSERT_NE(run, nullptr) << traceText().toStdString();
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 120)) << traceText().toStdString();

    const QStringList restored = filesUnder(target);
    ASSERT_EQ(restored.size(), 1) << sessionText().toStdString();
    EXPECT_EQ(fileContents(target + "/" + restored.first()), "version seven");
    const QList<QStringList> engines = engineRuns(runsBefore);
    ASSERT_EQ(engines.size(), 1);
    EXPECT_TRUE(engines.at(0).contains("--files-from=" + shell->runFilePath("SourceAFilePath")))
        << engines.at(0).join(" ").toStdString();
    // The tool runs inside the chosen folder, held open; what arrived there is checked above.
    EXPECT_EQ(engines.at(0).last(), ".");
    EXPECT_FALSE(QFileInfo::exists(shell->runFilePath("InteractiveBackupFolderPath") + "/tskey.txt"));
    EXPECT_TRUE(sessionText().contains("Restore completed")) << sessionText().toStdString();
}

// A restore's end files its record as a restore's, in this computer's log folder of the account;
// a cancelled one is recorded as failed.
TEST_F(VersionRestore, TheRestoresRecordReachesTheLogFolderOfThisComputer) {
    const struct {
        const char* name;
        bool cancel;
        const char* status;
    } cases[] = {{"completed", false, "Success"}, {"cancelled", true, "Failure"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(world.stored("alice", "backup_restore_logs_do_not_delete")).removeRecursively();
        logIn({"Orka", true, false, false});
        storeVersions();
        if (c.cancel)
            putFault({"Orka", true, false, false}, {{"linkRateKBps", 64}});
        VersionSheet* sheet = openVersions();
        ASSERT_NE(sheet, nullptr) << traceText().toStdString();
        const QString target = world.path(QString("restore/%1").arg(c.name));
        ASSERT_TRUE(QDir().mkpath(target));
        TwoEngineRun* run = restoreVersion(*sheet, 42, target);
        ASSERT_NE(run, nullptr) << traceText().toStdString();
        QSignalSpy finished(run, &TwoEngineRun::finished);
        if (c.cancel) {
            ASSERT_TRUE(waitFor([&] { return transferProcessesOf(world).tools.size() == 1; }, 60))
                << traceText().toStdString();
            shell->CancelBackupProcess();
        }
        ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 120)) << traceText().toStdString();

        const QMap<QString, QString> fields = uploadedRecord(60);
        ASSERT_FALSE(fields.isEmpty()) << traceText().toStdString();
        EXPECT_EQ(fields.value("optype"), "Interactive Restore");
        EXPECT_EQ(fields.value("status"), c.status) << fields.value("content").toStdString();
        dropShell();
    }
}

} // namespace
