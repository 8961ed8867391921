/*
 * Uploads the regular files below a local folder to the account, on the calling thread. The folder
 * is scanned into a text list of relative paths, which is then given to an upload job, tried again
 * on failure. The delegate is told before the scan and after the last attempt.
 */
#include "ThumbnailBackupManager.h"

#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

constexpr int kUploadAttempts = 5;

bool isListableName(const QString& name) {
    return !name.contains('\n') && !name.contains('\r') && !name.contains(QChar(0));
}

} // namespace

void ThumbnailBackupManager::setBackupDelegate(ThumbnailBackupHandler* delegate) {
    thumbnailBackupDelegate = delegate;
}
bool ThumbnailBackupManager::isDirectory(const QString& path) const {
    return QFileInfo(path).isDir();
}

void ThumbnailBackupManager::backupFolder(const QString& localFolder, const QString& accountFolder) {
    // Returns before the delegate hears anything, so a start is always followed by a finish.
    if (localFolder.isEmpty() || accountFolder.isEmpty())
        return;
    if (thumbnailBackupDelegate)
        thumbnailBackupDelegate->didThumbnailBackupStarted(this);
    const QDir folder(localFolder);
    QStringList files;
    QDirIterator it(localFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The iterator does not enter linked folders but does report links to files, which are
        // dropped here.
        if (info.isSymLink())
            continue;
        // With folder "/t", the file "/t/x/1.jpg" is listed as "/x/1.jpg".
        const QString relative = "/" + folder.relativeFilePath(info.filePath());
        if (isListableName(relative))
            files << relative;
        else
            TSLogger::logDaemonSession("Thumbnail left out of the upload, its name holds a line break: " +
                                       info.filePath());
    }
    // With no files to send, neither the list nor a job is made.
    if (!files.isEmpty()) {
        const QString sourceList = localFolder + "/source.txt";
        if (tessaryExtension::saveToFile(files.join('\n'), sourceList))
            backupImageList({{"BACKUP_SOURCE_FILE", sourceList},
                             {"DESTINATION_PATH", accountFolder},
                             {"RELATIVE_PATH", localFolder}});
        else
            TSLogger::logInteractiveTrace("Thumbnail: the upload list " + sourceList +
                                          " could not be written");
    }
    // Also reached when nothing was listed, the list could not be written or all attempts failed,
    // so the call means the end of the work, not its success.
    if (thumbnailBackupDelegate)
        thumbnailBackupDelegate->didThumbnailBackupFinished(this);
}

int ThumbnailBackupManager::backupImageList(const QVariantMap& description) {
    const QString localFolder = description.value("RELATIVE_PATH").toString();
    // An empty folder would turn the paths below into "/error.rtf" and "/".
    if (localFolder.isEmpty())
        return -1;
    const Account settings = account();
    const QString errorFile = localFolder + "/error.rtf";
    const QString destination = description.value("DESTINATION_PATH").toString();
    for (int attempt = 0; attempt < kUploadAttempts; ++attempt) {
        tessaryExtension::saveToFile(QString(""), errorFile);
        // Each attempt gets a new job, so no state of a failed one is carried over.
        Backup job(settings.executorPath, settings.userName, settings.password, settings.port,
                   settings.serverIP, errorFile, localFolder + "/", destination, false, settings.isOrkaUser,
                   settings.isDefaultKey, settings.privateKeyPath);
        job.SetDelegate(this);
        job.setUploadLogFlag(false);
        job.setThumbnailUploadFlag(true);
        if (job.BackupData(description.value("BACKUP_SOURCE_FILE").toString(), destination) == 0)
            return 0;
    }
    return -1;
}

// The outcome is taken from the return value of BackupData, so there is nothing to do here.
void ThumbnailBackupManager::OperationState(int /*state*/) {}
