#include "NorvaneDaemonController.h"

#include "DaemonTrace.h"
#include "EngineJournalWriter.h"
#include "FileListPaths.h"
#include "FileListService.h"
#include "MultipleMacState.h"

#include <QDir>

namespace {

// The prefix of a path for backup: the computer's own folder of a multiple-computer backup and,
// for a brand-B sub-account, the sub-account's root.
QString backupPathPrefix(const NorvaneDaemonController& controller) {
    using Controller = NorvaneDaemonController;
    const QString user = controller.ldbRunUserName();
    QString prefix;
    const MultipleMacState::Entry state =
        MultipleMacState(controller.pathForApplicationFile(Controller::kMultiplePCStateFilePath))
            .entryFor(user);
    if (state.choice == MultipleMacState::Choice::On && !controller.multiplePCFolderName().isEmpty())
        prefix = "/" + controller.multiplePCFolderName();
    const QString subAccount = FileListService::subAccountPathForUser(user);
    if (!controller.isNorvaneApplication() && !subAccount.isEmpty())
        prefix = QDir::cleanPath(subAccount + "/" + prefix);
    return prefix;
}

EngineFileJournal::RowContext journalRowContext(const NorvaneDaemonController& controller) {
    return {backupPathPrefix(controller), controller.backupUserDetailForKey("BKPTimestamp").toString()};
}

int engineIndex(const NorvaneDaemonController& controller, const NorvaneProcessLib* engine) {
    return engine == controller.engineOne() ? 0 : 1;
}

} // namespace

// Records of engine one go to engine one's journals, any other engine's to engine two's. A run's
// first record starts its writer, with the run's row context; the flush waits until the writer
// has written everything, so that the merge and a daemon ending right after it find the run's
// journals complete, and the next record starts the next run's writer. Records the journals
// could not take leave the run's record not whole.
void NorvaneDaemonController::insertRecordForEngine(const std::optional<QVariantMap>& record,
                                                    NorvaneProcessLib* engine, bool flush) {
    if (record) {
        const FileListPaths files(ldbRunUserName());
        if (!files.isValid()) {
            trace("A backed-up file is not recorded: the run names no account", false);
        } else {
            if (!mJournalWriter)
                mJournalWriter = std::make_shared<EngineJournalWriter>(files.databaseFolder(), files.user(),
                                                                       journalRowContext(*this));
            mJournalWriter->append(engineIndex(*this, engine), *record);
        }
    }
    if (!flush || !mJournalWriter)
        return;
    mJournalWriter->finish();
    if (mJournalWriter->lostRecords())
        noteRecordsLost();
    mJournalWriter.reset();
}

void NorvaneDaemonController::commitEngine1Files() {
    if (mJournalWriter)
        mJournalWriter->handOver(0);
}

void NorvaneDaemonController::commitEngine2Files() {
    if (mJournalWriter)
        mJournalWriter->handOver(1);
}

void NorvaneDaemonController::unInitializeDatabaseForEngine(NorvaneProcessLib* engine) {
    if (mJournalWriter)
        mJournalWriter->handOver(engineIndex(*this, engine));
}

QString NorvaneDaemonController::ldbWindowsPathWithString(const QString& path, bool forBackup) const {
    return EngineFileJournal::databasePath(path, forBackup ? backupPathPrefix(*this) : QString());
}
