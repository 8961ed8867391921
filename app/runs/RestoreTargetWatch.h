#pragma once

#include "FolderIdentity.h"

#include <QString>

#include <functional>
#include <memory>

class QFileSystemWatcher;

// The folder a restore writes into, watched while the restore lasts: once its path no longer
// leads to the folder the user chose (renamed, removed, or replaced by a link or another folder),
// the restore is told, once, so that no further file is written through the path. The restore
// also asks before each start of an engine, which a change the watch missed cannot pass. The
// folder is held open for the engines, which start in it by its descriptor: what a link put in
// place of the path before the watch could tell, no engine writes through.
class RestoreTargetWatch {
public:
    RestoreTargetWatch();
    ~RestoreTargetWatch();

    // Watches the folder; false, watching nothing, when the path names no folder now.
    bool watch(const QString& path, std::function<void()> lost);
    void stop();
    // True when nothing is watched; false from a loss seen until the next watch.
    bool holds() const;
    // Tells of a loss the watch has not told of yet.
    void check();
    // The folder watched, held open; null when none is.
    std::shared_ptr<const FolderIdentity> folder() const { return mIdentity; }

private:
    QString mPath;
    std::shared_ptr<const FolderIdentity> mIdentity;
    std::unique_ptr<QFileSystemWatcher> mWatcher;
    std::function<void()> mLost;
    bool mLostSeen = false;
};
