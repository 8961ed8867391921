/*
 * Carries extended attributes past a transfer that drops them, through one property-list file per
 * top-level item. Storing reads a folder two levels deep and writes the lists; uploading collects
 * the lists found on disk at that moment, so storing has to come first. The upload runs on a
 * worker thread, which the shared instance keeps under a lock until it has finished. Restoring
 * goes the other way, from list file to item, and deletes a list only after all of it was applied.
 */
#include "NVXattrBackupManager.h"

#include "HeldFolder.h"
#include "NVXattrWrapper.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kUploadAttempts = 5;
const QString kListSuffix = QStringLiteral(".idxlist");

// For folder "/a" and item "b" this gives "/a/.__b.idxlist". Restoring builds the same name by
// hand, so both places must change together.
QString listFilePath(const QString& folder, const QString& itemName) {
    return folder + "/.__" + itemName + kListSuffix;
}

// Every item of a folder, hidden ones included, by name.
QStringList entriesOf(const QString& folder) {
    // Without Hidden, backupFile would miss the list files, whose names start with a dot.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Children are read only below a real folder: a link to a folder is not entered.
QStringList childrenOf(const QString& path) {
    const QFileInfo info(path);
    // The link test is needed because isDir() follows links and is true for a link to a folder.
    if (info.isSymLink() || !info.isDir())
        return {};
    return entriesOf(path);
}

// The key a child's attributes are stored under: its name, or "./<name>" when the top-level
// item already holds that key.
QString childKey(const QString& itemName, const QString& childName) {
    // In item "a", child "a" gets the key "./a" and child "b" keeps "b".
    return childName == itemName ? "./" + childName : childName;
}

// The upload list holds one name per line, so a name with a line break would read as two entries.
bool isListableName(const QString& name) {
    return !name.contains('\n') && !name.contains('\r') && !name.contains(QChar(0));
}

} // namespace

NVXattrBackupManager& NVXattrBackupManager::SharedNVXattrBackupManager() {
    static NVXattrBackupManager instance;
    return instance;
}

// The workers run member code on this object, so it must not go away before they end.
NVXattrBackupManager::~NVXattrBackupManager() {
    waitForUploads();
}

void NVXattrBackupManager::storeXattributesForTimeMachine(const QString& scannedFolder,
                                                          const QString& listFolder) {
    if (!PrivateFolder::ensure(listFolder))
        return;
    for (const QString& name : entriesOf(scannedFolder)) {
        const QString itemPath = scannedFolder + "/" + name;
        QVariantMap attributes;
        attributes.insert(name, NVXattrWrapper::allXattributes(itemPath, false));
        // An item without attributes still gets its entry, an empty map, and so its list file.
        for (const QString& child : childrenOf(itemPath))
            attributes.insert(childKey(name, child),
                              NVXattrWrapper::allXattributes(itemPath + "/" + child, false));
        const QString listFile = listFilePath(listFolder, name);
        if (!PropertyList::write(listFile, attributes))
            TSLogger::logDaemonTrace(
                QString("Extended attributes of %1 could not be saved to %2").arg(itemPath, listFile));
    }
}

void NVXattrBackupManager::resetXattributesForTimeMachine(const HeldFolder& folder,
                                                          const QString& shownPath) {
    const QStringList names = folder.entries();
    for (const QString& name : names) {
        const QString listName = ".__" + name + kListSuffix;
        // Skips the list files themselves and the items that have no list beside them: "b" is
        // handled only if ".__b.idxlist" is there too.
        if (name.endsWith(kListSuffix) || !names.contains(listName))
            continue;
        const QString listFile = shownPath + "/" + listName;
        const std::optional<QByteArray> listed = folder.readFile(listName, PropertyList::largestFile);
        // A failed read becomes an invalid variant, so the type check below handles it together
        // with contents that are no dictionary.
        const QVariant contents = listed ? PropertyList::fromData(*listed) : QVariant();
        if (contents.typeId() != QMetaType::QVariantMap) {
            TSLogger::logDaemonTrace(
                QString("Extended attributes list %1 could not be read; it is kept").arg(listFile));
            continue;
        }
        // After a partial failure the whole list stays, and a later call applies all of it again.
        if (applyStored(folder, name, contents.toMap()))
            folder.removeFile(listName);
        else
            TSLogger::logDaemonTrace(
                QString("Extended attributes of %1 could not all be restored; %2 is kept")
                    .arg(shownPath + "/" + name, listFile));
    }
}

// An item with nothing stored is left alone, a link among them too: a link cannot carry attributes.
bool NVXattrBackupManager::applyStored(const HeldFolder& folder, const QString& name,
                                       const QVariantMap& stored) {
    // The inner lambda keeps a reference to the map, so pass a named map that outlives the
    // withItem call, never a temporary.
    const auto apply = [](const QVariantMap& attributes) {
        return [&attributes](int item) { return NVXattrWrapper::setAllXattributesOn(attributes, item); };
    };
    const QVariantMap own = stored.value(name).toMap();
    // Nothing stored counts as applied, so an empty entry does not keep the list file on disk.
    bool applied = own.isEmpty() || folder.withItem(name, apply(own));
    const std::optional<HeldFolder> item = folder.folder(name);
    if (!item)
        return applied;
    for (const QString& child : item->entries()) {
        // For child "a" of item "a" the key is "./a" if the list has it, otherwise plain "a". For
        // other children both choices are the same name.
        const QString key = stored.contains(childKey(name, child)) ? childKey(name, child) : child;
        const QVariantMap attributes = stored.value(key).toMap();
        // A failure is remembered but does not end the loop, so the remaining children still get
        // their attributes.
        if (!attributes.isEmpty() && !item->withItem(child, apply(attributes)))
            applied = false;
    }
    return applied;
}

void NVXattrBackupManager::backupFile(const QString& listFolder, const QString& accountFolder) {
    QStringList listed;
    for (const QString& name : entriesOf(listFolder)) {
        if (!name.endsWith(kListSuffix))
            continue;
        if (isListableName(name))
            listed << name;
        else
            TSLogger::logDaemonSession(
                QString("Extended attributes list left out of the upload, its name holds a line break: %1")
                    .arg(listFolder + "/" + name));
    }
    const QString sourceList = listFolder + "/source.txt";
    // Without a written list there is nothing to hand to a job, so no thread is started.
    if (!tessaryExtension::saveToFile(listed.join('\n'), sourceList)) {
        TSLogger::logDaemonTrace(
            QString("Extended attributes upload list %1 could not be written").arg(sourceList));
        return;
    }
    // The listed names are bare, so the list folder goes along as the base they are relative to.
    const QVariantMap description{{"BACKUP_SOURCE_FILE", sourceList},
                                  {"DESTINATION_PATH", accountFolder},
                                  {"RELATIVE_PATH", listFolder}};
    QMutexLocker locker(&mThreadsLock);
    // Threads of earlier uploads are let go here, so they do not pile up. Only finished ones may
    // go, since a QThread must not be destroyed while running.
    std::erase_if(mUploads, [](const std::unique_ptr<QThread>& thread) { return thread->isFinished(); });
    // The description is captured by copy because the local one is gone when backupFile returns,
    // possibly before the worker reads it.
    mUploads.emplace_back(QThread::create([this, description] { backupXattributeList(description); }));
    mUploads.back()->start();
}

int NVXattrBackupManager::backupXattributeList(const QVariantMap& description) {
    // Copied once before the loop, so all attempts use the same account.
    const Account settings = account();
    const QString listFolder = description.value("RELATIVE_PATH").toString();
    const QString sourceList = description.value("BACKUP_SOURCE_FILE").toString();
    const QString errorFile = listFolder + "/error.rtf";
    for (int attempt = 0; attempt < kUploadAttempts; ++attempt) {
        // Emptied before each attempt, so that it holds nothing from the one before.
        tessaryExtension::saveToFile(QString(""), errorFile);
        Backup job(settings.executorPath, settings.userName, settings.password, settings.port,
                   settings.serverIP, errorFile, listFolder + "/",
                   description.value("DESTINATION_PATH").toString(), false, settings.isOrkaUser,
                   settings.isDefaultKey, settings.privateKeyPath);
        job.SetDelegate(this);
        job.setUploadLogFlag(false);
        // The first 0 ends the loop; any other result leads straight to the next attempt, without
        // a pause.
        if (job.BackupData(sourceList, description.value("DESTINATION_PATH").toString()) == 0)
            return 0;
    }
    return -1;
}

void NVXattrBackupManager::waitForUploads() {
    // The lock is held during the whole wait, so a concurrent backupFile blocks until the uploads
    // end. The workers must therefore never take this lock.
    QMutexLocker locker(&mThreadsLock);
    for (const std::unique_ptr<QThread>& thread : mUploads)
        thread->wait();
    mUploads.clear();
}

void NVXattrBackupManager::OperationState(int /*state*/) {}
