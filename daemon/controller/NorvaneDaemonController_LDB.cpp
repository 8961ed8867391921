/*
 * Connects the controller to the file list service, the per-user file list details, the daemon's
 * request file and the upload of session records. The details and requests are filed under the
 * account that ldbRunUserName picks by brand, so a value that is set is read back only while that
 * account stays the same.
 */
#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "Clock.h"
#include "ComputerRecordsFolder.h"
#include "DaemonRequestFile.h"
#include "FileListDetails.h"
#include "FileListPaths.h"
#include "FileListService.h"
#include "OnlineLogController.h"
#include "PrivateFolder.h"
#include "RunReport.h"

// Created on first use and then kept by the controller, so later calls get the same service.
FileListService& NorvaneDaemonController::fileListService() {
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

QString NorvaneDaemonController::ldbRunUserName() const {
    return isNorvaneApplication() ? gNorvaneUserName : guserName;
}

bool NorvaneDaemonController::isAutosyncEnabledForUser(const QString& user) const {
    return ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
        .readOrDefaults()
        .user(user)
        .isAutomaticSyncEnabled();
}

// The request carries the selected paths as they stand at the call, so they must be set
// beforehand. The routines that stop a run's list writer pass "bckp".
void NorvaneDaemonController::notifyDaemonWithOpCode(const QString& code) {
    DaemonRequestFile(FileListPaths::requestFilePath())
        .fileRequest(ldbRunUserName(), code, mSelectedFilePaths);
}

// Status, start time and session file are read from the shared log controller, so they must be set
// there before this call.
void NorvaneDaemonController::sessionLogsUploadWithOperationsDetails(const QVariantMap& details) {
    OnlineLogController& online = OnlineLogController::SharedOnlineLogController();
    const QString user = currentNorvaneUserName();
    const QString computer = ComputerRecordsFolder::name(mFolderNameForMultiplePCBackup);
    RunReport::Operation operation;
    operation.now = Clock::now();
    operation.userName = user;
    operation.computerName = ComputerRecordsFolder::computerName();
    operation.status = online.operationStatus();
    // Without an "opType" entry the type is an empty string, and the record is still sent on.
    operation.optype = details.value("opType").toString();
    operation.startTime = online.operationStartTime();
    operation.operationSessionFile = online.OperationSessionFile();
    const QString recordsFolder =
        fillTemplate(pathForApplicationFile(kRootUserFolder), {user}) + "/SessionUpload/" + computer + "/";
    // The folder is ensured before the record is handed over with its path.
    PrivateFolder::ensure(recordsFolder);
    online.AppendMessageSessionUpload(RunReport::operationRecord(operation), recordsFolder,
                                      ComputerRecordsFolder::serverPath(computer));
}
