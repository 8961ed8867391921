#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

// The changes under a set of folders, read from the kernel's inotify facility: every folder of
// the trees gets a watch; a folder that appears gets one too, and is scanned at once for what
// was made in it before its watch was in place; a folder that goes loses its watch. A rename is
// one event with both paths (paired by the kernel's cookie); a rename across the edge of the
// watched trees has only the path inside. When the kernel's queue overflows, the watched folders
// are scanned for what changed meanwhile; folders that cannot get a watch (the per-user watch
// limit) and watched folders that are removed or unmounted are scanned at an interval instead.
// Nothing is missed silently: every such fall-back is said through the listener.
//
// A stream of writes to one file is reported once, until the listener says it has taken the
// changes reported so far (changesTaken()): a write after that is a change again, so that a
// file written on after its path was handed on is handed on once more.
//
// run() reads on the calling thread until stop(), which any thread may call and which takes
// effect at once (an eventfd wakes the reader, also in the middle of setting up the watches).
class FileSystemEvents {
public:
    // The watcher's numbering of event kinds.
    enum Type { Created = 0, Deleted = 1, Renamed = 3, Modified = 4, FolderCreated = 7 };

    struct Event {
        int type = Created;
        // Raw bytes of the paths, as the file system names them. A rename into the trees has
        // an empty path1, a rename out of them an empty path2.
        QByteArray path1;
        QByteArray path2;
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        // On the reading thread.
        virtual void fileSystemEvent(const Event& event) = 0;
        // A line for the trace log; tellUser marks the one that the user must hear too.
        virtual void fileSystemNotice(const QString& text, bool tellUser) = 0;
    };

    FileSystemEvents();
    ~FileSystemEvents();
    FileSystemEvents(const FileSystemEvents&) = delete;
    FileSystemEvents& operator=(const FileSystemEvents&) = delete;

    // The folders (or single files) to watch; read when run() starts.
    void setFolders(const QList<QByteArray>& folders);
    // How often folders without a watch are scanned for changes (30 seconds unless set).
    void setRescanInterval(int milliseconds);

    // Watches and reports until stop(); false when the kernel's facility could not be opened.
    // A stop that came before returns at once.
    bool run(Listener& listener);
    // Ends run() at once; the request holds until clearStop().
    void stop();
    // Forgets a stop request, once no run() is under way.
    void clearStop();
    // The listener has handed on what was reported so far; any thread. Call it before taking
    // the changes: a write that comes between the two is then reported again, never lost.
    void changesTaken() { ++mChangesTaken; }

    // Whether the watches of the running run() are in place.
    bool isWatching() const { return mWatching.load(); }
    int watchCount() const { return mWatchCount.load(); }

    // The most watches this user may hold now: NORVANE_INOTIFY_WATCH_LIMIT when set (so that a
    // test can lower it), else the kernel's max_user_watches.
    static long long watchLimit();

private:
    class Reader;
    friend class Reader;

    QList<QByteArray> mFolders;
    int mRescanIntervalMs = 30000;
    int mWakeFd = -1;
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mWatching{false};
    std::atomic<int> mWatchCount{0};
    std::atomic<unsigned> mChangesTaken{0};
};
