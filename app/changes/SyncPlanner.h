#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The sync clean-up's decision: which account entries under the folders chosen for a sync have
// no local counterpart and are offered for deletion. It reads the classic tool's dry run ("-n
// --ignore-existing", entries relative to the folder, folders ending in "/", then an empty line
// and the "sent"/"wrote" summary) and the Orka search's hits (full account paths), and asks the
// local disk about each entry.
//
// Nothing is offered that the local side cannot vouch for: an entry whose local path lies on a
// volume that is not mounted, or behind a part that cannot be read, or that exists locally; a
// listing without its summary (the tool stopped part way), an entry that leaves its folder, and
// index files (".idxlist"). A folder offered takes everything under it along, so nothing under
// it is offered again. Each entry left out for a reason the user may not expect gets a
// session-log line.
class SyncPlanner {
public:
    // What the planner asks of the local disk; tests give their own answers.
    struct LocalDisk {
        std::function<bool(const QString&)> exists;
        std::function<bool(const QString&)> isDirectory;
        // False when a part of the path that exists cannot be read (hasReadPermissionForFile).
        std::function<bool(const QString&)> isReadable;
        // The absent volume's place the path lies in, or empty (AbsentVolumes).
        std::function<QString(const QString&)> absentVolumeOf;

        static LocalDisk current();
    };

    // A folder chosen for the sync, and the local folder it mirrors: the same path, or the path
    // without the multiple-computer folder.
    struct Folder {
        QString accountPath;
        QString localPath;
    };

    explicit SyncPlanner(LocalDisk disk);

    // Empty when the folder can be compared; otherwise why nothing under it is offered.
    QString refusalOf(const Folder& folder) const;
    void addClassicListing(const Folder& folder, const QString& output);
    void addOrkaHits(const Folder& folder, const QString& output);

    // The entries to delete, in the order found: per folder its subfolders, then its files.
    QStringList plan() const;
    QStringList sessionLines() const { return mSessionLines; }

    // Whether the classic tool's error file asks for another attempt: it names "rsync error:" and
    // none of the errors that another attempt would meet again.
    static bool isRetryableError(const QString& errorText);

private:
    // Checks the entry's local path; false, with a session line when useful, when it is left out.
    bool localSideAllows(const QString& accountPath, const QString& localPath);
    bool isUnderPlanned(const QString& accountPath) const;

    LocalDisk mDisk;
    QStringList mPlan;
    QStringList mSessionLines;
};
