#pragma once

#include "FSWatcherDelegate.h"
#include "SafeArray.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class FSWatcher;
class QThread;

// The folder watch of continuous protection: the file-system watcher on a thread of its own,
// and the queue of changed paths it fills for the interval timer's round. It knows nothing of
// the runs; the one notice the user must hear goes to the function it is given.
class ContinuousProtectionWatch : public FSWatcherDelegate {
public:
    // tellUser is called on the watcher's thread.
    explicit ContinuousProtectionWatch(std::function<void(const QString&)> tellUser);
    ~ContinuousProtectionWatch() override;

    // Starts the watcher's thread over {"backupsetArray": paths, "excludelist": name endings}.
    void startWatcherThread(const QVariantMap& configuration);
    // The watcher thread's body: configures the watcher and reads until it is stopped.
    void startFolderWatch(const QVariantMap& configuration);
    // Stops the watcher; its thread has ended on return. False when none was started.
    bool stopWatcher();
    bool isWatcherRunning() const;
    bool isWatcherWatching() const;
    // How often the watcher scans the folders it could not watch, from the next start on.
    void setRescanInterval(int milliseconds) { mRescanIntervalMs = milliseconds; }
    // The queue of changed paths the watcher fills.
    SafeArray& filesToBackup() { return mFilesToBackup; }
    // Takes the queued paths, each once; a file written after the taking is queued again, so
    // that what a round sends while it is still being written is sent again later.
    QStringList takeChangedPaths();

    // The watcher's wanted events (on the watcher's thread): changed paths go to the queue.
    void eventOccured(const FSData& data) override;
    // The watcher's lines for the trace; the one for the user is also told, once in the
    // daemon's life.
    void watcherNotice(const QString& text, bool tellUser) override;

private:
    std::function<void(const QString&)> mTellUser;
    std::unique_ptr<FSWatcher> mWatcher;
    std::unique_ptr<QThread> mWatcherThread;
    SafeArray mFilesToBackup;
    int mRescanIntervalMs = 30000;
    std::atomic<bool> mWatchLimitSaid{false};
};
