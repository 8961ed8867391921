/*
 * Gathers the records of backed-up files in two journals, one for each side of the engine choice,
 * and writes them out in batches. insertRecordForEngine() appends, commits a queue that has grown
 * past the batch size and, on a flush, commits and closes both. The row context, a path prefix and
 * the backup's timestamp, is worked out at each commit, so queued rows get the values of that
 * moment, not those of their append.
 */
#include "NorvaneDaemonController.h"

#include "DaemonTrace.h"
#include "EngineFileJournal.h"
#include "FileListPaths.h"
#include "FileListService.h"
#include "MultipleMacState.h"

#include <QDir>

namespace {

// A queue is written out once it holds more than this many records.
constexpr qsizetype kJournalBatch = 999;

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
    // With folder "PC1" and sub-account "/sub", cleaning "/sub//PC1" gives "/sub/PC1"; without a
    // folder, "/sub/" becomes "/sub".
    if (!controller.isNorvaneApplication() && !subAccount.isEmpty())
        prefix = QDir::cleanPath(subAccount + "/" + prefix);
    return prefix;
}

EngineFileJournal::RowContext journalRowContext(const NorvaneDaemonController& controller) {
    return {backupPathPrefix(controller), controller.backupUserDetailForKey("BKPTimestamp").toString()};
}

void commitJournal(const NorvaneDaemonController& controller,
                   const std::shared_ptr<EngineFileJournal>& journal) {
    if (journal)
        journal->commit(journalRowContext(controller));
}

// Takes the controller's own pointer by reference and empties it, so that the next record makes a
// new journal.
void closeJournal(std::shared_ptr<EngineFileJournal>& journal) {
    if (!journal)
        return;
    journal->complete();
    journal.reset();
}

} // namespace

// Records of engine one go to engine one's journal, any other engine's to engine two's. The
// first record of a run makes both journals.
void NorvaneDaemonController::insertRecordForEngine(const std::optional<QVariantMap>& record,
                                                    NorvaneProcessLib* engine, bool flush) {
    // A call without a record still goes through the batch checks and the flush below, so it can
    // end a run.
    if (record) {
        const FileListPaths files(ldbRunUserName());
        if (!files.isValid()) {
            trace("A backed-up file is not recorded: the run names no account", false);
        } else {
            for (std::shared_ptr<EngineFileJournal>* journal : {&mEngine1Journal, &mEngine2Journal})
                if (!*journal)
                    *journal = std::make_shared<EngineFileJournal>(files.databaseFolder(), files.user());
            (engine == engineOne() ? mEngine1Journal : mEngine2Journal)->append(*record);
        }
    }
    // At 999 queued records nothing happens; the 1000th brings the commit.
    if (mEngine1Journal && mEngine1Journal->pendingCount() > kJournalBatch)
        commitEngine1Files();
    if (mEngine2Journal && mEngine2Journal->pendingCount() > kJournalBatch)
        commitEngine2Files();
    if (!flush)
        return;
    // Commit before closing: closeJournal() has no row context to give to records still queued.
    commitEngine1Files();
    commitEngine2Files();
    closeJournal(mEngine1Journal);
    closeJournal(mEngine2Journal);
}

void NorvaneDaemonController::commitEngine1Files() {
    commitJournal(*this, mEngine1Journal);
}

void NorvaneDaemonController::commitEngine2Files() {
    commitJournal(*this, mEngine2Journal);
}

// Closes one engine's journal without the commit that a flush makes first; commit that engine's
// files beforehand if records are still queued.
void NorvaneDaemonController::unInitializeDatabaseForEngine(NorvaneProcessLib* engine) {
    closeJournal(engine == engineOne() ? mEngine1Journal : mEngine2Journal);
}

QString NorvaneDaemonController::ldbWindowsPathWithString(const QString& path, bool forBackup) const {
    return EngineFileJournal::databasePath(path, forBackup ? backupPathPrefix(*this) : QString());
}
