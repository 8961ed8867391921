#include "NorvaneDaemonController.h"

#include "EngineFileJournal.h"
#include "FileLock.h"
#include "PropertyList.h"
#include "TSBackupProgressLogger.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool listsOnlyTheirOpCodes(const QString& code) {
    return code == QLatin1String("bckp") || code == QLatin1String("dscn");
}

} // namespace

// Files a request for the local file list of the run's account. The application files requests
// in the same file, so the change is made under the file's lock on what is stored right now;
// a user already listed keeps his first request and the file is left as it is.
void NorvaneDaemonController::notifyDaemonWithOpCode(const QString& code) {
    const QString path = pathForApplicationFile(kBGFilePath);
    const QString user = gNorvaneUserName;
    if (user.isEmpty())
        return;
    FileLock lock(path);
    if (lock.lock(std::chrono::seconds(10)) != FileLock::Result::Acquired) {
        TSBackupProgressLogger::progressLogger().logDaemonTrace(
            QString("The request for the file list could not be filed (%1)").arg(code), true);
        return;
    }
    QVariantMap requests = PropertyList::readDictionary(path);
    QVariantList users = requests.value("Users").toList();
    if (users.contains(user) && QFileInfo::exists(path))
        return;
    users.append(user);
    requests["Users"] = users;
    if (listsOnlyTheirOpCodes(code))
        requests[user] = QVariantMap{{"OpCode", code}, {"backupset", QVariant(mSelectedFilePaths)}};
    PropertyList::write(path, requests);
}

void NorvaneDaemonController::setBackupUserDetail(const QVariant& value, const QString& key) {
    const QString path = fillTemplate(pathForApplicationFile(kLDBDetailsFilePath), {gNorvaneUserName});
    if (!QFileInfo::exists(path))
        return;
    QVariantMap details = PropertyList::readDictionary(path);
    details[key] = value;
    PropertyList::write(path, details);
}

bool NorvaneDaemonController::isAutosyncEnabledForUser(const QString& user) const {
    const QVariantMap preferences =
        PropertyList::readDictionary(pathForApplicationFile(kApplicationPreferenceFile));
    return preferences.value(user).toMap().value("AutomaticSync").toBool();
}

namespace {

// A journal's queue is written out once it holds more than this many records.
constexpr qsizetype kJournalBatch = 999;

QString accountOfRun(const NorvaneDaemonController& controller) {
    return controller.isNorvaneApplication() ? controller.gNorvaneUserName : controller.guserName;
}

// The database path of a backed-up file names the computer's own folder of a multiple-computer
// backup and, for a sub-account, the sub-account's root; the run's start dates every row.
EngineFileJournal::RowContext journalRowContext(const NorvaneDaemonController& controller) {
    using Controller = NorvaneDaemonController;
    const QVariantMap details = PropertyList::readDictionary(Controller::fillTemplate(
        controller.pathForApplicationFile(Controller::kLDBDetailsFilePath), {controller.gNorvaneUserName}));
    const QVariantMap state =
        PropertyList::readDictionary(controller.pathForApplicationFile(Controller::kMultiplePCStateFilePath))
            .value(controller.gNorvaneUserName)
            .toMap();
    EngineFileJournal::RowContext context;
    if (state.value("EnableMultipleMacBackupKey").toString() == QLatin1String("1") &&
        !controller.mFolderNameForMultiplePCBackup.isEmpty())
        context.pathPrefix = "/" + controller.mFolderNameForMultiplePCBackup;
    const QString subAccount = details.value("Subaccount Path").toString();
    if (!controller.isNorvaneApplication() && !subAccount.isEmpty())
        context.pathPrefix = QDir::cleanPath(subAccount + "/" + context.pathPrefix);
    context.backupsetTimestamp = details.value("BKPTimestamp").toString();
    return context;
}

} // namespace

// Records of engine one go to engine one's journal, any other engine's to engine two's. The
// first record of a run makes both journals.
void NorvaneDaemonController::insertRecordForEngine(const std::optional<QVariantMap>& record,
                                                    NorvaneProcessLib* engine, bool flush) {
    if (record) {
        const QString account = accountOfRun(*this);
        const QString folder = QDir::cleanPath(fillTemplate(pathForApplicationFile(kLDBFolder), {account}));
        for (std::shared_ptr<EngineFileJournal>* journal : {&mEngine1Journal, &mEngine2Journal})
            if (!*journal)
                *journal = std::make_shared<EngineFileJournal>(folder, account);
        (engine == engineOne() ? mEngine1Journal : mEngine2Journal)->append(*record);
    }
    for (const std::shared_ptr<EngineFileJournal>& journal : {mEngine1Journal, mEngine2Journal})
        if (journal && journal->pendingCount() > kJournalBatch)
            journal->commit(journalRowContext(*this));
    if (!flush)
        return;
    for (std::shared_ptr<EngineFileJournal>* journal : {&mEngine1Journal, &mEngine2Journal}) {
        if (!*journal)
            continue;
        (*journal)->commit(journalRowContext(*this));
        (*journal)->complete();
        journal->reset();
    }
}
