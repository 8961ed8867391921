#include "RunCleanup.h"

#include "Extention.h"
#include "NorvaneProcessLib.h"
#include "PrivateFolder.h"
#include "RunEnginePair.h"
#include "RunHost.h"
#include "RunProfile.h"
#include "RunSentFiles.h"
#include "RunState.h"
#include "TSLocalizedString.h"
#include "TransferProcessRecord.h"
#include "tessaryExtension.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// A stopped engine is asked to end (it can still close its connection); one that has not ended
// after this long is killed.
constexpr int kStopGraceMs = 2000;
// What the tools read in their cancel file as a stop.
const QString kStopCode = QStringLiteral("3");
// The requests that tell the file list's keeper of a backup's new files and of a restore's end.
const QString kBackupCode = QStringLiteral("bckp");
const QString kRestoreCode = QStringLiteral("rstr");

bool writeCancelCode(const QString& path, const QString& code) {
    PrivateFolder::ensure(QFileInfo(path).path());
    return tessaryExtension::saveToFile(code, path);
}

} // namespace

void RunCleanup::stopEngine(NorvaneProcessLib* engine) const {
    if (!engine || !engine->isRunning())
        return;
    const qint64 child = engine->processId();
    engine->stopProcessForRestore();
    QTimer::singleShot(kStopGraceMs, engine, [engine, child] {
        if (engine->isRunning() && engine->processId() == child)
            engine->stopProcess();
    });
}

bool RunCleanup::stopRunningEngines() const {
    const bool running = mEngines.isAnyRunning();
    stopEngine(mEngines.engine(1));
    stopEngine(mEngines.engine(2));
    return running;
}

void RunCleanup::recordTransferProcesses(const TransferProcessRecord& record) const {
    QStringList pids;
    for (const int number : {1, 2}) {
        const NorvaneProcessLib* engine = mEngines.engine(number);
        if (engine && engine->isRunning() && engine->processId() > 0)
            pids << QString::number(engine->processId());
    }
    record.record(pids);
}

void RunCleanup::stopLeftOverTransferProcesses(const TransferProcessRecord& record) const {
    record.stopLeftOver(mProfile.transferToolKeys);
}

QString RunCleanup::cancelFilePath() const {
    return TSLocalizedString(mProfile.cancelFileKey);
}

bool RunCleanup::stopOwnTransfers() const {
    return writeCancelCode(cancelFilePath(), kStopCode);
}

bool RunCleanup::allowOwnTransfers() const {
    return writeCancelCode(cancelFilePath(), QString());
}

void RunCleanup::clearRetryState() const {
    mState.clearRetries();
}

void RunCleanup::flushRunRecords(NorvaneProcessLib* engine, RunHost& host) const {
    host.flushEngineRecords(engine ? engine : mEngines.engine(1));
    host.requestFileListUpdate(mEngines.isRestore() ? kRestoreCode : kBackupCode);
}

void RunCleanup::clearRunLists() const {
    Extention::setTotalSizeValue(0);
    mSent.mTotalSyncFileList.clear();
    mSent.mEngineOneBackupFileList.clear();
    mSent.mEngineTwoBackupFileList.clear();
}
