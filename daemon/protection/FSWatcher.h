#pragma once

#include "DataFilter.h"
#include "FileRef.h"
#include "FileSystemEvents.h"

#include <QStringList>

#include <atomic>

class FSWatcherDelegate;

// The file-system watcher of continuous protection: it reads the changes under the watched
// folders (FileSystemEvents) on the thread that calls startMonitoring(), asks the path filter
// about each path and hands the wanted events to its delegate. A path that cannot travel as
// text (bytes that are not UTF-8, a line end that would split a list of paths) is left out and
// said to the delegate. The filter's lists are set before startMonitoring(); stopMonitoring()
// may come from any thread and ends the reading at once.
class FSWatcher : private FileSystemEvents::Listener {
public:
    FSWatcher() = default;

    void setDelegate(FSWatcherDelegate* delegate) { mDelegate = delegate; }
    // The watched folders; an empty list clears them.
    void addPaths(const QStringList& paths);
    void SetExcludeFiles(const QStringList& endings) { m_DataFilter.SetExcludeFiles(endings); }
    // How often folders without a watch are scanned for changes.
    void setRescanInterval(int milliseconds) { m_FSMonitor.setRescanInterval(milliseconds); }

    // Sets the state to running and reads until stopMonitoring(); true when the reading ended
    // normally, false when the kernel's facility could not be opened.
    bool startMonitoring();
    void stopMonitoring();
    // Forgets a stop once the thread that ran startMonitoring() has ended, so that the next
    // start reads again; the state is running again at once, as for a new watcher.
    void clearStop();
    bool isRunning() const { return state.load() != 1; }
    // Whether the watches are in place (the set-up of a start is done).
    bool isWatching() const { return m_FSMonitor.isWatching(); }
    // The delegate is about to take what it was handed: a file written from now on is a change
    // again, even one written on and on since it was last handed over. Any thread.
    void changesTaken() { m_FSMonitor.changesTaken(); }

    // One event of the reader: filtered and passed on (below).
    void handleFSData(const FileSystemEvents::Event& event);

private:
    void fileSystemEvent(const FileSystemEvents::Event& event) override { handleFSData(event); }
    void fileSystemNotice(const QString& text, bool tellUser) override;
    bool wanted(const QByteArray& path, int type);
    // The path as text, or none (said to the delegate) when it cannot be one.
    bool asText(const QByteArray& path, QString* text);

    FileSystemEvents m_FSMonitor;
    DataFilter m_DataFilter;
    FileRef mFilePath;
    QStringList mFolders;
    std::atomic<int> state{0};
    FSWatcherDelegate* mDelegate = nullptr;
};
