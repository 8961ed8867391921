#pragma once

#include "TransferAccountSettings.h"

#include <QString>
#include <QStringList>

#include <optional>

class HeldFolder;
class NVXattrBackupManager;

// The extended attributes of Time Machine folders ("Backups.backupdb") around a run. The
// transfer tool does not carry them: after a backup each such folder of the set has them listed
// into work files that are uploaded beside it, and after a restore the lists that came back with
// a restored folder are put back on its items. Both programs call this at the end of their runs;
// listing, uploading and re-applying are the shared manager's. Linux has no Time Machine, so this
// acts only on folders of that shape, as a copied or mounted disk may hold.
class TimeMachineAttributes {
public:
    explicit TimeMachineAttributes(NVXattrBackupManager& manager);

    // The Time Machine folder a backup-set entry stands for: the entry cut back to its
    // "Backups.backupdb" component, or that folder at the top of a volume the entry names. Only a
    // whole component counts, so "Backups.backupdb2" is no such folder.
    static std::optional<QString> timeMachineFolderOf(const QString& entry);

    // Empties the work folder, then for each Time Machine folder among the paths lists its
    // attributes into a work folder of its own (the work folder's path with "1" appended, the
    // next one's with "12", ...) and starts their upload to the folder's own path under the
    // account folder ("" or "/" for the account's top).
    void backupXattributes(const TransferAccountSettings::Account& account, const QStringList& paths,
                           const QString& workFolder, const QString& accountFolder);
    // After a restore into the held restore folder of the given account paths: the restored copy
    // of each path's top folder is searched for Time Machine folders, and the stored attributes
    // are put back on each, searching no deeper than five folders below the restore folder. Every
    // step is taken from the held folder and links are never followed, so nothing outside the
    // restored tree is changed, whatever the restore folder's path names by then. The path is
    // only for the trace lines.
    void searchXattributesIn(const QStringList& restoredPaths, const HeldFolder& restoreFolder,
                             const QString& shownPath);

private:
    void restoreXattributes(const HeldFolder& folder, const QString& shownPath, int depth);

    NVXattrBackupManager& mManager;
};
