/*
 * Rewrites the snapshot paths of a restore list into the form the transfer needs and remembers
 * which path each form came from, so that chosenPaths() can turn a rewritten list back.
 */
#include "SnapshotRestoreList.h"

#include "RemotePaths.h"
#include "TSUtility.h"

SnapshotRestoreList::SnapshotRestoreList(const QString& accountUser, const QString& storageUser)
    : mAccountUser(accountUser), mStorageUser(storageUser) {}

QString SnapshotRestoreList::rebuiltPath(const QString& path) {
    QStringList components = path.split('/');
    // "/BackUp_nightly.3_alice/Users/a.txt" splits into an empty part, the snapshot folder,
    // "Users" and "a.txt"; without part 1 the join gives "/Users/a.txt", ready for the number in
    // front.
    if (components.size() > 1)
        components.removeAt(1);
    return TSUtility::snapshotVersion(path) + components.join('/');
}

QStringList SnapshotRestoreList::reConstructFilesForSnapshot(const QStringList& paths) {
    // Only the flag starts afresh with each call; the arrays and the map keep growing over the
    // object's life.
    mIsSnapshotFolder = false;
    QStringList kept;
    QStringList rebuilt;
    for (const QString& path : paths) {
        if (!path.contains(RemotePaths::kSnapshotMark)) {
            kept.append(path);
            continue;
        }
        mIsSnapshotFolder = true;
        if (!mSnapshotFilePathsArray.contains(path))
            mSnapshotFilePathsArray.append(path);
        const QString form = rebuiltPath(path);
        const QString storagePath = RemotePaths::withSnapshotUser(path, mAccountUser, mStorageUser);
        if (TSUtility::isRemoteDirectory(storagePath))
            TSUtility::setRemoteDirectoryState(QStringLiteral("directory"), form);
        rebuilt.append(form);
        if (!mSnapshotNumbersArray.contains(form))
            mSnapshotNumbersArray.append(form);
        if (!mChosenPathOf.contains(form))
            mChosenPathOf.insert(form, path);
    }
    return kept + rebuilt;
}

QStringList SnapshotRestoreList::chosenPaths(const QStringList& list) const {
    QStringList chosen;
    chosen.reserve(list.size());
    // A path without a rebuilt form falls back to itself.
    for (const QString& item : list)
        chosen.append(mChosenPathOf.value(item, item));
    return chosen;
}
