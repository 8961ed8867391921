#pragma once

#include "RemoteEntry.h"

#include <QString>
#include <QStringList>

// How the browser's requests write account paths, and how snapshot folders are named: a nightly
// snapshot is a folder "BackUp_nightly.<n>_<storage user>" at the account root, while the rest of
// the application knows the account by the name the user typed.
class RemotePaths {
public:
    static inline const QString kSnapshotPrefix = QStringLiteral("/BackUp_nightly");
    static inline const QString kSnapshotMark = QStringLiteral("BackUp_nightly.");

    // "+", "&" and "*" become "plus_encode_mac", "and_encode_mac" and "star_encode_mac", in
    // that order, as the listing and size scripts read paths.
    static QString withWords(const QString& path);
    // In every "/"-separated component that holds a snapshot mark, from becomes to.
    static QString withSnapshotUser(const QString& path, const QString& from, const QString& to);
    // The path a listing or size request sends: the words first, then, for a path inside a
    // snapshot, its snapshot components under the storage user.
    static QString requestPath(const QString& path, const QString& accountUser, const QString& storageUser);
    // The entries of a listing of the folder, each snapshot entry put under its storage-user name
    // with the folder table's state of the old name copied to the new one. At the root only
    // entries whose name begins "BackUp_nightly" are snapshot entries; inside a snapshot, all.
    static void renameSnapshotEntries(QList<RemoteEntry>* entries, const QString& folder,
                                      const QString& accountUser, const QString& storageUser);
    // The full path of a name in a folder ("/" + name at the root).
    static QString childPath(const QString& folder, const QString& name);
    // The path without its first folder, the computer's name in the per-computer layout:
    // "/mac/a/b" becomes "/a/b".
    static QString removeMachineNameInFilePath(const QString& path);
};
