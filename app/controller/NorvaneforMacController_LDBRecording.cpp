#include "NorvaneforMacController.h"

#include "DeletionJournalJob.h"
#include "EngineJournalWriter.h"
#include "TSLogger.h"

#include <QDir>

namespace {

const QString kSubaccountPath = QStringLiteral("Subaccount Path");

} // namespace

QString NorvaneforMacController::ldbUserName() const {
    return isNorvaneApplication() ? mSession.gNorvaneUserName : mSession.guserName;
}

LocalFileList NorvaneforMacController::localFileList() const {
    return LocalFileList(pathForApplicationFile(kLDBFolder), pathForApplicationFile(kLDBTempFolderPath),
                         ldbUserName());
}

// The prefix the daemon's recording puts before a backed-up path: this computer's folder of a
// multiple-computer backup, under a brand-B sub-account's root.
QString NorvaneforMacController::ldbBackupPrefix() const {
    QString prefix;
    if (mRun.mIsMultipleMacBackup && !mRun.mFolderNameForMultiplePCBackup.isEmpty())
        prefix = "/" + mRun.mFolderNameForMultiplePCBackup;
    const QString subAccount = ldbDetailForKey(kSubaccountPath).toString();
    if (!isNorvaneApplication() && !subAccount.isEmpty())
        prefix = QDir::cleanPath(subAccount + "/" + prefix);
    return prefix;
}

QString NorvaneforMacController::ldbBackupPath(const QString& localPath) const {
    return EngineFileJournal::databasePath(localPath, ldbBackupPrefix());
}

// A run's first record starts its writer with the run's row context; records of engine one go to
// engine one's journals, any other engine's to engine two's. The writer works on a thread of its
// own, so the run's thread never waits on the database but at the flush of the run's end, after
// which the merge finds the journals complete and the next record starts the next run's writer.
void NorvaneforMacController::insertRecordForEngine(const std::optional<QVariantMap>& record, int engine,
                                                    bool flush) {
    if (record) {
        const QString folder = pathForApplicationFile(kLDBFolder);
        if (!QDir::isAbsolutePath(folder)) {
            trace(QString("A sent file is not recorded: %1").arg(record->value("LDBFilePath").toString()));
        } else {
            if (!mJournalWriter) {
                const QString started = mRun.scheduleStartTime.isValid()
                                            ? EngineFileJournal::dateText(mRun.scheduleStartTime)
                                            : QString();
                mJournalWriter = std::make_shared<EngineJournalWriter>(
                    QDir::cleanPath(folder), ldbUserName(),
                    EngineFileJournal::RowContext{ldbBackupPrefix(), started});
            }
            mJournalWriter->append(engine == 1 ? 0 : 1, *record);
        }
    }
    if (!flush || !mJournalWriter)
        return;
    mJournalWriter->finish();
    mJournalWriter.reset();
}

// Deleted paths go into a journal of their own, written by a job, for the daemon's merge: a delete
// of thousands of paths would keep the window from the user for longer than it may. The daemon is
// asked to merge only a journal that is complete.
DeletionJournalJob* NorvaneforMacController::recordDeletedPaths(const QStringList& accountPaths) {
    const QString folder = pathForApplicationFile(kLDBFolder);
    if (accountPaths.isEmpty() || !QDir::isAbsolutePath(folder))
        return nullptr;
    auto* job = new DeletionJournalJob(QDir::cleanPath(folder), ldbUserName(), accountPaths, this);
    connect(job, &DeletionJournalJob::finished, this, [this, job](bool recorded, const QStringList& errors) {
        job->deleteLater();
        for (const QString& error : errors)
            trace(QString("deleteFilesFromLDB Error : %1").arg(error));
        if (recorded)
            notifyDaemonWithOpCode(QStringLiteral("delt"));
    });
    job->start();
    return job;
}
