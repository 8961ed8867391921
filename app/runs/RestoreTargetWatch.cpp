#include "RestoreTargetWatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

RestoreTargetWatch::RestoreTargetWatch() = default;

RestoreTargetWatch::~RestoreTargetWatch() = default;

// The folder itself tells of its own rename or removal, the folder that holds its path of a link
// or folder put in its place.
bool RestoreTargetWatch::watch(const QString& path, std::function<void()> lost) {
    stop();
    mLostSeen = false;
    std::optional<FolderIdentity> identity = FolderIdentity::of(path);
    if (!identity)
        return false;
    mIdentity = std::make_shared<const FolderIdentity>(std::move(*identity));
    mPath = path;
    mLost = std::move(lost);
    mWatcher = std::make_unique<QFileSystemWatcher>();
    mWatcher->addPaths({mIdentity->realPath(), QFileInfo(QFileInfo(path).absoluteFilePath()).path()});
    QObject::connect(mWatcher.get(), &QFileSystemWatcher::directoryChanged, mWatcher.get(),
                     [this] { check(); });
    return true;
}

// The watcher may be the one telling of a change now: it goes once its signal has returned.
void RestoreTargetWatch::stop() {
    if (mWatcher) {
        mWatcher->disconnect();
        mWatcher.release()->deleteLater();
    }
    mIdentity.reset();
    mLost = nullptr;
}

bool RestoreTargetWatch::holds() const {
    return !mLostSeen && (!mIdentity || mIdentity->isStillAt(mPath));
}

// Told once: the watch ends with it, and the folder stays lost until the next watch.
void RestoreTargetWatch::check() {
    if (holds())
        return;
    mLostSeen = true;
    const std::function<void()> lost = std::move(mLost);
    stop();
    if (lost)
        lost();
}
