/*
 * Drives one preview run from the collected paths to the owner's report. Paths go straight to the
 * generator, whose worker thread calls back here once the previews exist; that callback runs the
 * upload on the same thread, and the upload's own callback deletes the folder and tells the owner.
 * The two methods that delete the folder from outside the worker wait for it to end first.
 */
#include "ThumbnailController.h"

#include "PrivateFolder.h"
#include "ThumbnailBackupManager.h"

#include <QDir>

ThumbnailController::ThumbnailController() : mThumbnailGenerator(std::make_unique<ThumbnailGenerator>()) {
    mThumbnailGenerator->setInternediateSize1(QSizeF(800, 800));
    mThumbnailGenerator->setIntermediateSize2(QSizeF(150, 150));
    mThumbnailGenerator->setDelegate(this);
}

ThumbnailController::ThumbnailController(const QString& folder, const QVariantMap& userDetails)
    : ThumbnailController() {
    setUserDetais(userDetails);
    initialiseWithsetDestinationFolder(folder);
}

ThumbnailController::~ThumbnailController() {
    waitForOperation();
}

bool ThumbnailController::initialiseWithsetDestinationFolder(const QString& folder) {
    // Cleaning comes before the check so that a path such as "/tmp/..", which cleans to "/", is
    // refused before the recursive delete below.
    const QString clean = QDir::cleanPath(folder);
    if (!QDir::isAbsolutePath(clean) || clean == "/")
        return false;
    // The worker reads the folder name without a lock, so it must have ended before the name
    // changes.
    waitForOperation();
    mThumbnailGenerator->setDestinationFolder(folder);
    setDestinationFolder(folder);
    QDir(folder).removeRecursively();
    return PrivateFolder::ensure(folder);
}

void ThumbnailController::setUserDetais(const QVariantMap& userDetails) {
    // The worker thread reads the details when it starts the upload, possibly while another thread
    // sets them.
    QMutexLocker locker(&mDetailsLock);
    mUserDetails = userDetails;
}

QVariantMap ThumbnailController::userDetails() const {
    QMutexLocker locker(&mDetailsLock);
    return mUserDetails;
}

void ThumbnailController::setDestinationFolder(const QString& folder) {
    mDestinationFolder = folder;
}
QString ThumbnailController::destinationFolder() const {
    return mDestinationFolder;
}
void ThumbnailController::setDelegate(ThumbnailControllerHandler* owner) {
    delegate = owner;
}
void ThumbnailController::initialiseThumbnailGenerator() {
    mThumbnailGenerator->setDestinationFolder(mDestinationFolder);
}

void ThumbnailController::checkAndConstructSourceFiles(const QString& path) {
    mThumbnailGenerator->saveSourceFilesList(path);
}

void ThumbnailController::generateAndBackupThumbnails() {
    mThumbnailGenerator->generateThumbnails();
}

void ThumbnailController::discard() {
    waitForOperation();
    // Only the paths still in memory need this call; the list files already written go with the
    // folder.
    mThumbnailGenerator->discardSourceFiles();
    QDir(mDestinationFolder).removeRecursively();
}

void ThumbnailController::waitForOperation() {
    mThumbnailGenerator->waitForGeneration();
}

void ThumbnailController::didThumbnailGeneratorStarted(ThumbnailGenerator* /*generator*/) {}

void ThumbnailController::didThumbnailGeneratorFinished(ThumbnailGenerator* /*generator*/) {
    const QVariantMap details = userDetails();
    // The manager lives for this one upload; it is released once it has reported.
    ThumbnailBackupManager manager;
    manager.setBackupDelegate(this);
    manager.SetUserName(details.value("username").toString());
    manager.SetPassword(details.value("password").toString());
    manager.SetServerIP(details.value("server").toString());
    manager.SetPortStr(details.value("port").toString());
    manager.SetOrkaUser(details.value("isOrkaUser").toBool());
    manager.SetDefaultKeyFlag(details.value("isDefaultKey").toBool());
    manager.SetPrivateKeyPath(details.value("privateKeyPath").toString());
    manager.SetExecutorPath(details.value("ExePath").toString());
    // The added "/" keeps the account path from being empty: backupFolder does nothing for an
    // empty path, and then no finished report would follow.
    manager.backupFolder(mDestinationFolder, "/" + details.value("destination").toString());
}

void ThumbnailController::didThumbnailBackupStarted(ThumbnailBackupManager* /*manager*/) {}

void ThumbnailController::didThumbnailBackupFinished(ThumbnailBackupManager* /*manager*/) {
    // Called from backupFolder after a failed upload as well, so the previews are gone before the
    // owner hears of the run.
    QDir(mDestinationFolder).removeRecursively();
    if (delegate)
        delegate->didThumbnailOperationFinished(this);
}
