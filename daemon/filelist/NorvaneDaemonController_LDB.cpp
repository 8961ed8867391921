/*
 * Joins the controller to the file-list code. It makes the list service on first use, reads and
 * writes the details of the user the current run is for, files requests for the list's update and
 * composes the session record for upload. Details and requests go by ldbRunUserName(), the session
 * record by currentNorvaneUserName().
 */
#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "Clock.h"
#include "ComputerRecordsFolder.h"
#include "DaemonRequestFile.h"
#include "DateFormat.h"
#include "FileListDetails.h"
#include "FileListPaths.h"
#include "FileListService.h"
#include "OnlineLogController.h"
#include "PrivateFolder.h"

#include <QFileInfo>

FileListService& NorvaneDaemonController::fileListService() {
    // The check takes no lock, so two threads must not make the first call together.
    if (!mFileListService)
        mFileListService = std::make_unique<FileListService>(*this);
    return *mFileListService;
}

QVariant NorvaneDaemonController::backupUserDetailForKey(const QString& key) const {
    return FileListDetails(ldbRunUserName()).value(key);
}

void NorvaneDaemonController::setBackupUserDetail(const QVariant& value, const QString& key) {
    FileListDetails(ldbRunUserName()).setValue(value, key);
}

// Worked out anew at each call: a detail written and later read back belongs to the same user only
// while the run's fields stay unchanged.
QString NorvaneDaemonController::ldbRunUserName() const {
    return isNorvaneApplication() ? gNorvaneUserName : guserName;
}

bool NorvaneDaemonController::isAutosyncEnabledForUser(const QString& user) const {
    return ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
        .readOrDefaults()
        .user(user)
        .isAutomaticSyncEnabled();
}

// The request carries mSelectedFilePaths as it stands now, so the selection must be set before the
// call.
void NorvaneDaemonController::notifyDaemonWithOpCode(const QString& code) {
    DaemonRequestFile(FileListPaths::requestFilePath())
        .fileRequest(ldbRunUserName(), code, mSelectedFilePaths);
}

void NorvaneDaemonController::sessionLogsUploadWithOperationsDetails(const QVariantMap& details) {
    OnlineLogController& online = OnlineLogController::SharedOnlineLogController();
    const QString user = currentNorvaneUserName();
    const QString computer = ComputerRecordsFolder::name(mFolderNameForMultiplePCBackup);
    const QString kind = details.value("opType").toString();
    // The moment of the call becomes the record's end time, so call this when the operation has
    // ended.
    const QString now = DateFormat::format(Clock::now(), "%m/%d/%Y %I:%M:%S %p");
    // Each field ends with "!!!". The kind fills %4 twice: "Backup" gives "Backup Start Time :
    // ...!!!Backup End Time : ...!!!". All values go in with one arg() call, so a "%1" inside a
    // name is not replaced in its turn.
    const QString content =
        QString("Ref : Username - %1!!!Computer Name : %2!!!%3!!!%4 Start Time : %5!!!%4 End "
                "Time : %6!!!")
            .arg(user, ComputerRecordsFolder::computerName(), online.operationStatus(), kind,
                 online.operationStartTime(), now);
    const QString sessionFile = online.OperationSessionFile();
    const QString separator = QStringLiteral("        \n");
    // The separator stands between the elements only; nothing follows "</record>".
    const QString record =
        QStringList{"<record>",
                    OnlineLogController::recordElement("DateTime",
                                                       DateFormat::format(Clock::now(), "%Y-%m-%d %H:%M:%S")),
                    OnlineLogController::recordElement("uname", user),
                    OnlineLogController::recordElement("status", online.operationStatus()),
                    OnlineLogController::recordElement("content", content),
                    OnlineLogController::recordElement("optype", kind),
                    OnlineLogController::recordElement("lpath", sessionFile.isEmpty()
                                                                    ? QStringLiteral("No File")
                                                                    : QFileInfo(sessionFile).fileName()),
                    "</record>"}
            .join(separator);
    const QString recordsFolder =
        fillTemplate(pathForApplicationFile(kRootUserFolder), {user}) + "/SessionUpload/" + computer + "/";
    // The folder must exist before the record is handed over together with its path.
    PrivateFolder::ensure(recordsFolder);
    online.AppendMessageSessionUpload(record, recordsFolder, ComputerRecordsFolder::serverPath(computer));
}
