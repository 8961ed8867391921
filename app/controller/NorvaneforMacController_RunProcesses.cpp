#include "NorvaneforMacController.h"

#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "SslTunnel.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TSUtility.h"
#include "TransferProcessRecord.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kStartCode = QStringLiteral("1");
const QString kStopCode = QStringLiteral("3");

bool writeCancelCode(const QString& path, const QString& code) {
    return !path.isEmpty() && PrivateFolder::ensureParentOf(path) && tessaryExtension::saveToFile(code, path);
}

} // namespace

void NorvaneforMacController::startRSyncOperation() {
    writeCancelCode(writablePathForApplicationFile(kRSyncCancelFilePath), kStartCode);
}

void NorvaneforMacController::stopRSyncOperation() {
    writeCancelCode(writablePathForApplicationFile(kRSyncCancelFilePath), kStopCode);
}

QString NorvaneforMacController::transferProcessesPath() const {
    const QString cancelFile = pathForApplicationFile(kRSyncCancelFilePath);
    return QDir::isAbsolutePath(cancelFile)
               ? QFileInfo(cancelFile).dir().filePath(QStringLiteral("ApplicationTransferProcesses.txt"))
               : QString();
}

// The tools and the tunnel an earlier run of this program left, each by the pid it recorded; no
// process is ever looked for by its name, so the daemon's tools and tunnel, and any other program
// of the user, go on. Nothing is written into the cancel file here: at start-up no tool of this
// program is left to read it.
void NorvaneforMacController::killPreviousTessaryIntRsyncExcutables() {
    const QString record = transferProcessesPath();
    if (!record.isEmpty())
        TransferProcessRecord(record).stopLeftOver(RunProfile::application().transferToolKeys);
    cleanExecutables();
}

// The daemon runs a tunnel of its own as the same user: only the one this program recorded is
// stopped, and only while that pid still runs the tunnel program.
void NorvaneforMacController::cleanExecutables() {
    SslTunnel::stopRecorded(TSLocalizedString(QStringLiteral("STunnelName")),
                            pathForApplicationFile(kSTunnelPIDName));
}

void NorvaneforMacController::deleteProcessFileList() {
    const QString folder = pathForApplicationFile(kInteractiveBackupFolderPath);
    if (QDir::isAbsolutePath(folder))
        TSUtility::removeFolder(folder);
}

// Every account's folder of the one application folder of this user: an entry that cannot be a
// plain folder name is never made into a path.
void NorvaneforMacController::deleteProcessFilesForAllAccounts(const QString& storageUser) {
    trace(QString("deleteProcessFilesForAllAccounts: %1").arg(storageUser));
    const QString root = pathForApplicationFile(0);
    if (!QDir::isAbsolutePath(root))
        return;
    const QDir support(QDir::cleanPath(root));
    for (const QString& account : support.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!PathTemplate::isPlainName(account))
            continue;
        const QString folder = support.filePath(account + "/Processfiles/interactive");
        if (QFileInfo::exists(folder))
            TSUtility::removeFolder(folder);
    }
    ClearKeyFile::removeLeftovers(ClearKeyFile::Owner::Application);
}

ClearKeyFile NorvaneforMacController::pvtKeySessionFileForUser(const QString& user) const {
    return ClearKeyFile::forStoredKey(user, ClearKeyFile::Owner::Application);
}

ClearKeyFile NorvaneforMacController::interactiveKeyFile() const {
    const QString folder = pathForApplicationFile(kInteractiveBackupFolderPath);
    if (!QDir::isAbsolutePath(folder) || !PrivateFolder::ensure(folder))
        return {};
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return ClearKeyFile::withKey(ClearKeyFile::storedKey(currentTessaryUserName()), folder + "/tskey.txt");
}
