#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// A restore list that holds files of nightly snapshots: the transfer tool reads snapshot n as
// its own module, so "/BackUp_nightly.3_alice/Users/a.txt" is restored as "3/Users/a.txt". The
// object keeps what the restore run asks afterwards: whether the last list held a snapshot path,
// the snapshot paths given and their rebuilt forms (each once).
class SnapshotRestoreList {
public:
    SnapshotRestoreList(const QString& accountUser, const QString& storageUser);

    // The list with every snapshot path replaced by its rebuilt form: the other paths first, in
    // their order, then the rebuilt forms in the order given. A rebuilt form is marked a folder
    // in the folder table when its snapshot path is one.
    QStringList reConstructFilesForSnapshot(const QStringList& paths);

    // The list as the user chose it, for the run's record: each rebuilt form given back as the
    // snapshot path it was made from, the other paths as they are.
    QStringList chosenPaths(const QStringList& list) const;

    bool misSnapshotFolder() const { return mIsSnapshotFolder; }
    QStringList snapshotFilePaths() const { return mSnapshotFilePathsArray; }
    QStringList snapshotNumbers() const { return mSnapshotNumbersArray; }

    // "<n>" followed by the path without its first folder.
    static QString rebuiltPath(const QString& path);

private:
    QString mAccountUser;
    QString mStorageUser;
    bool mIsSnapshotFolder = false;
    QStringList mSnapshotFilePathsArray;
    QStringList mSnapshotNumbersArray;
    // The first snapshot path each rebuilt form was made from.
    QHash<QString, QString> mChosenPathOf;
};
