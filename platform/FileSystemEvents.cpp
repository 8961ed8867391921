/*
 * Turns the kernel's inotify events into created, deleted, renamed and modified events for a
 * listener. run() makes an inotify descriptor and a Reader, which walks the configured folders to
 * place watches and then polls until stop() wakes it. Events pass from readAvailable() through
 * handle() to handleNamed(), which also keeps the tree of watched folders up to date, since paths
 * are built from that tree. Folders refused a watch by the limit are scanned at an interval, and
 * missing roots are looked for at the same times. After a stop, clearStop() must come before the
 * next run().
 */
#include "FileSystemEvents.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// IN_MODIFY and IN_CLOSE_WRITE both end up as Modified. IN_ONLYDIR makes the call fail with
// ENOTDIR when a file has taken the folder's place, which walk() treats as a folder that went
// away. IN_EXCL_UNLINK silences files that were deleted but are still open.
constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                 IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// The second half of a rename is queued right after the first; this is how long a first half
// at the end of a read waits for it before it counts as a move out of the watched trees.
constexpr int kRenamePairWaitMs = 10;
// File times lag the clock by up to a tick; a scan for changes looks back this far more.
constexpr time_t kScanSlackSeconds = 2;

QString text(const QByteArray& path) {
    return QFile::decodeName(path);
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

long long wallClockMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

time_t wallClock() {
    return time_t(wallClockMs() / 1000);
}

// The test keeps a root of "/" from giving "//etc" in place of "/etc".
QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray lastComponent(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// The limit a test sets in place of the kernel's, or -1. Asked at each new watch, as the kernel
// checks its own, so that a limit lowered while watching takes effect as the kernel's would.
long long configuredWatchLimit() {
    bool set = false;
    // Zero is a valid limit and refuses every watch; a negative value or one that is not a number
    // counts as no limit set.
    const long long configured = qEnvironmentVariable("NORVANE_INOTIFY_WATCH_LIMIT").toLongLong(&set);
    return set && configured >= 0 ? configured : -1;
}

} // namespace

// Holds the state of one run(), so each run starts with an empty tree. It borrows the owner, the
// listener and the inotify descriptor; run() closes the descriptor after the Reader is gone.
class FileSystemEvents::Reader {
public:
    Reader(FileSystemEvents& owner, Listener& listener, int inotify)
        : mOwner(owner), mListener(listener), mInotify(inotify) {}

    void watchRoots();
    void readUntilStopped();

private:
    // A watched folder: a root keeps its whole path as name and has no parent.
    struct Folder {
        int parent = -1;
        QByteArray name;
        // False for a folder watched for the sake of a single file in it: its subfolders get no
        // watch.
        bool recursive = true;
        std::vector<int> children;
    };
    struct Root {
        QByteArray path;
        bool folder = true;
    };
    // A folder that could not get a watch, scanned at the interval with what lies below it.
    struct Unwatched {
        QByteArray path;
        int parent = -1;
    };
    // The first half of a rename, kept until the half with the same cookie arrives. The path is
    // stored as it was at that moment, while parent and name serve to find the folder's entry in
    // the tree.
    struct PendingMove {
        uint32_t cookie = 0;
        int parent = -1;
        QByteArray name;
        QByteArray path;
        bool folder = false;
    };
    // What a walk tells the listener about the files it meets: none, all, or those whose times are
    // not older than since.
    enum class Report { Nothing, Everything, ChangedSince };
    struct Walk {
        Report report = Report::Nothing;
        time_t since = 0;
        // A folder that already had a watch was scanned when it got it: skip it.
        bool skipKnown = false;
        bool recursive = true;
    };

    bool stopped() const { return mOwner.mStopRequested.load(); }
    void emitEvent(int type, const QByteArray& path1, const QByteArray& path2 = QByteArray());
    void notice(const QString& line, bool tellUser = false) { mListener.fileSystemNotice(line, tellUser); }

    QByteArray pathOf(int wd) const;
    int addWatch(const QByteArray& path, int parent, bool recursive, bool* known);
    void walk(const QByteArray& path, int parent, const Walk& how, bool watch = true);
    void reportFile(int folderFd, const char* name, const QByteArray& path, const Walk& how);
    void watchLimitShortfall(const QByteArray& path, int parent);

    void readAvailable();
    void handle(const inotify_event& event);
    void handleNamed(const inotify_event& event, int wd, const Folder& folder);
    void flushPendingMove();
    int childNamed(int parent, const QByteArray& name) const;
    void moveFolder(int wd, int newParent, const QByteArray& newName);
    void unwatchTree(int wd);
    void forget(int wd);
    void rootGone(int wd, const char* why);

    int pollTimeout() const;
    void rescanAfterOverflow();
    void rescanUnwatched();

    FileSystemEvents& mOwner;
    Listener& mListener;
    int mInotify;
    QList<Root> mRoots;
    // The watched folders by watch descriptor. Its size and the owner's mWatchCount change
    // together, in addWatch() and forget().
    std::unordered_map<int, Folder> mFolders;
    QList<Unwatched> mUnwatched;
    // The paths in mUnwatched, to keep a folder from being listed twice.
    QSet<QByteArray> mUnwatchedPaths;
    QList<QByteArray> mMissingRoots;
    std::optional<PendingMove> mPendingMove;
    // The file of the last write reported, and the count of takings it was reported after.
    QByteArray mLastModified;
    unsigned mLastModifiedTaken = 0;
    bool mShortfallSaid = false;
    time_t mLastDrained = 0;
    long long mLastRescanMs = 0;
};

// Non-blocking, so that clearStop() can read until nothing is left without hanging.
FileSystemEvents::FileSystemEvents() : mWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

FileSystemEvents::~FileSystemEvents() {
    if (mWakeFd >= 0)
        ::close(mWakeFd);
}

void FileSystemEvents::setFolders(const QList<QByteArray>& folders) {
    mFolders = folders;
}

void FileSystemEvents::setRescanInterval(int milliseconds) {
    // With an interval of 0 the poll would return at once for as long as a folder is unwatched or
    // missing, and the loop would never sleep.
    mRescanIntervalMs = std::max(1, milliseconds);
}

void FileSystemEvents::stop() {
    // The flag is set before the wake-up, so the reader finds it set when poll returns. EAGAIN
    // means the counter is full, in which case the descriptor is readable and wakes the reader
    // anyway.
    mStopRequested = true;
    const uint64_t one = 1;
    if (mWakeFd >= 0 && ::write(mWakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        return;
}

void FileSystemEvents::clearStop() {
    uint64_t count = 0;
    // One read takes the whole count, say 3 after three stops, and the next one fails and ends the
    // loop. A count left behind would end the next run() at its first poll.
    while (mWakeFd >= 0 && ::read(mWakeFd, &count, sizeof count) > 0) {
    }
    mStopRequested = false;
}

long long FileSystemEvents::watchLimit() {
    if (const long long configured = configuredWatchLimit(); configured >= 0)
        return configured;
    QFile file("/proc/sys/fs/inotify/max_user_watches");
    const long long kernel = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    // The fallback applies when the file cannot be read or holds no positive number.
    return kernel > 0 ? kernel : 8192;
}

bool FileSystemEvents::run(Listener& listener) {
    // A stop asked for before the start counts, and is not an error: false is returned when
    // inotify itself could not be started.
    if (mStopRequested)
        return true;
    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) {
        listener.fileSystemNotice(
            QString("The file-system watcher could not start: %1").arg(systemError(errno)), false);
        return false;
    }
    {
        Reader reader(*this, listener, inotify);
        reader.watchRoots();
        // Set once the first walk is over, so that a change made after this is seen by a watch or
        // a later scan, unless a stop cut the walk short.
        mWatching = true;
        reader.readUntilStopped();
    }
    mWatching = false;
    mWatchCount = 0;
    ::close(inotify);
    return true;
}

void FileSystemEvents::Reader::emitEvent(int type, const QByteArray& path1, const QByteArray& path2) {
    // Any reported event ends a run of writes to one file: writes to a, a new file b and more
    // writes to a give Modified a, Created b, Modified a.
    mLastModified.clear();
    mListener.fileSystemEvent(Event{type, path1, path2});
}

// Climbs from the folder to its root and joins the names on the way back: root "/data/docs" with
// "a" and "b" below it gives "/data/docs/a/b". Because no full path is stored below a root,
// renaming a folder changes one entry and not those beneath it. An unknown descriptor gives an
// empty path.
QByteArray FileSystemEvents::Reader::pathOf(int wd) const {
    QList<const QByteArray*> names;
    for (auto found = mFolders.find(wd); found != mFolders.end();
         found = mFolders.find(found->second.parent)) {
        names.prepend(&found->second.name);
        if (found->second.parent < 0)
            break;
    }
    QByteArray path;
    for (const QByteArray* name : names)
        path = path.isEmpty() ? *name : joined(path, *name);
    return path;
}

void FileSystemEvents::Reader::watchRoots() {
    // Taken before the first watch is placed, so that an overflow during the walk is followed by a
    // scan that reaches back to the start.
    mLastDrained = wallClock();
    mLastRescanMs = wallClockMs();
    for (const QByteArray& path : mOwner.mFolders) {
        if (stopped())
            return;
        struct stat status {};
        if (::stat(path.constData(), &status) != 0) {
            notice(QString("The watched folder %1 is not there (%2); it is looked for every %3 seconds")
                       .arg(text(path), systemError(errno))
                       .arg(mOwner.mRescanIntervalMs / 1000.0));
            mRoots.append({path, true});
            mMissingRoots.append(path);
            continue;
        }
        const bool folder = S_ISDIR(status.st_mode);
        mRoots.append({path, folder});
        if (folder) {
            // What is already there is not a change: the default Walk places watches and reports
            // nothing.
            walk(path, -1, Walk{});
        } else {
            // A single file of the set: its folder is watched, not what lies below it.
            const QByteArray parent = path.left(std::max<qsizetype>(1, path.lastIndexOf('/')));
            walk(parent, -1, Walk{Report::Nothing, 0, false, false});
        }
    }
}

int FileSystemEvents::Reader::addWatch(const QByteArray& path, int parent, bool recursive, bool* known) {
    *known = false;
    if (const long long configured = configuredWatchLimit();
        configured >= 0 && mOwner.mWatchCount.load() >= configured) {
        // Fails just as the kernel does at its own limit, so walk() needs one path for both.
        errno = ENOSPC;
        return -1;
    }
    // A root may be named through a symbolic link and is followed; below a root, links are not.
    const int wd = inotify_add_watch(mInotify, path.constData(),
                                     parent < 0 ? kFolderMask : kFolderMask | IN_DONT_FOLLOW);
    if (wd < 0)
        return -1;
    // The kernel returns the same descriptor for a folder that already has a watch, for example
    // when two roots overlap. The entry keeps its parent and name, and recursive can be turned on
    // but not off: a folder first watched for one file becomes recursive when it is also a root.
    auto found = mFolders.find(wd);
    if (found != mFolders.end()) {
        *known = true;
        found->second.recursive = found->second.recursive || recursive;
        return wd;
    }
    Folder& folder = mFolders[wd];
    // The parent may have lost its watch since the caller noted it. The folder then stands as a
    // root with its whole path, so pathOf() still works.
    folder.parent = mFolders.count(parent) ? parent : -1;
    folder.name = folder.parent < 0 ? path : lastComponent(path);
    folder.recursive = recursive;
    if (folder.parent >= 0)
        mFolders[folder.parent].children.push_back(wd);
    ++mOwner.mWatchCount;
    return wd;
}

void FileSystemEvents::Reader::watchLimitShortfall(const QByteArray& path, int parent) {
    if (mUnwatchedPaths.contains(path))
        return;
    mUnwatchedPaths.insert(path);
    mUnwatched.append({path, parent});
    // The listener is told once per run, though further folders may be added to the list.
    if (mShortfallSaid)
        return;
    mShortfallSaid = true;
    // The limit that refused the watch, read now: it may have changed since the watching began.
    notice(QString("The file-system watch limit (%1 folders) is too small for the folders of continuous "
                   "protection: %2 and further folders are checked for changes every %3 seconds instead")
               .arg(watchLimit())
               .arg(text(path))
               .arg(mOwner.mRescanIntervalMs / 1000.0),
           true);
}

// Depth first over the folders below the path, without following links: each folder gets a
// watch (when watch is set) and its files are reported as the walk asks.
void FileSystemEvents::Reader::walk(const QByteArray& start, int startParent, const Walk& how, bool watch) {
    struct Step {
        QByteArray path;
        int parent;
        bool watch;
    };
    // A stack of its own instead of recursion: deep trees do not use up the call stack, and each
    // folder's listing is closed before the next is opened.
    std::vector<Step> steps{{start, startParent, watch}};
    while (!steps.empty() && !stopped()) {
        Step step = std::move(steps.back());
        steps.pop_back();
        int wd = -1;
        // A copy, because the choice made below holds for this folder alone; each subfolder
        // decides again from how.
        Walk here = how;
        if (step.watch) {
            bool known = false;
            wd = addWatch(step.path, step.parent, how.recursive, &known);
            if (wd < 0) {
                const int error = errno;
                // At the limit the walk goes on without watches. Just the topmost refused folder
                // is recorded, because the folders below it are pushed with watch off and a later
                // scan from the top reaches them.
                if (error == ENOSPC) {
                    watchLimitShortfall(step.path, step.parent);
                    step.watch = false;
                } else {
                    if (error == ENOENT || error == ENOTDIR)
                        notice(QString("The folder %1 went away before it could be watched")
                                   .arg(text(step.path)));
                    else
                        notice(QString("The folder %1 cannot be watched: %2")
                                   .arg(text(step.path), systemError(error)));
                    continue;
                }
            } else if (known && how.skipKnown) {
                continue;
            } else if (!known && how.report == Report::ChangedSince) {
                // A folder that had no watch may have come in whole, with old file times.
                here.report = Report::Everything;
            }
        }
        // The listing is opened after the watch is placed. A file made in between is then seen by
        // the listing, the watch or both; the other order could miss it.
        const int folderFd = ::open(step.path.constData(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC | (step.parent < 0 ? 0 : O_NOFOLLOW));
        if (folderFd < 0) {
            notice(QString("The folder %1 cannot be read: %2").arg(text(step.path), systemError(errno)));
            continue;
        }
        // On success the listing owns the descriptor and closedir() closes it; on failure it is
        // still ours to close.
        DIR* listing = ::fdopendir(folderFd);
        if (!listing) {
            ::close(folderFd);
            continue;
        }
        while (const dirent* entry = ::readdir(listing)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            unsigned char type = entry->d_type;
            // Some file systems do not fill in the type. What matters here is folder or not, so
            // everything else counts as a file, a symbolic link included.
            if (type == DT_UNKNOWN) {
                struct stat status {};
                if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
            }
            const QByteArray path = joined(step.path, QByteArray(name));
            if (type == DT_DIR) {
                if (!how.recursive)
                    continue;
                if (here.report == Report::Everything)
                    emitEvent(FolderCreated, path);
                // The folder's descriptor becomes the parent of its subfolders; it is -1 when this
                // folder has no watch.
                steps.push_back({path, wd, step.watch});
            } else {
                reportFile(folderFd, name, path, here);
            }
        }
        ::closedir(listing);
    }
}

void FileSystemEvents::Reader::reportFile(int folderFd, const char* name, const QByteArray& path,
                                          const Walk& how) {
    if (how.report == Report::Nothing)
        return;
    if (how.report == Report::ChangedSince) {
        struct stat status {};
        if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        // The change time catches what the modification time hides: a file copied in with its old
        // modification time still has a fresh change time.
        if (std::max(status.st_mtim.tv_sec, status.st_ctim.tv_sec) < how.since)
            return;
    }
    // Scans cannot tell a new file from a changed one, so both are reported as Created.
    emitEvent(Created, path);
}

// With nothing to scan for, waits without limit, or 10 ms for the second half of a rename.
// Otherwise waits until the next scan is due: with an interval of 30000 ms and the last scan 12000
// ms ago that is 18000 ms, or 10 ms if a rename is pending.
int FileSystemEvents::Reader::pollTimeout() const {
    if (mUnwatched.isEmpty() && mMissingRoots.isEmpty())
        return mPendingMove ? kRenamePairWaitMs : -1;
    const long long left = std::max(0LL, mLastRescanMs + mOwner.mRescanIntervalMs - wallClockMs());
    return int(mPendingMove ? std::min<long long>(left, kRenamePairWaitMs) : left);
}

void FileSystemEvents::Reader::readUntilStopped() {
    pollfd watched[2] = {{mInotify, POLLIN, 0}, {mOwner.mWakeFd, POLLIN, 0}};
    while (!stopped()) {
        const int ready = ::poll(watched, 2, pollTimeout());
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            notice(QString("The file-system watcher stops: %1").arg(systemError(errno)));
            return;
        }
        if (watched[1].revents != 0 || stopped())
            return;
        // No input means the wait ran out, so a pending first half of a rename has no partner
        // coming.
        if (watched[0].revents & POLLIN)
            readAvailable();
        else
            flushPendingMove();
        // Checked after reading as well as after a timeout, so a steady stream of events does not
        // hold off a scan that is due.
        if ((!mUnwatched.isEmpty() || !mMissingRoots.isEmpty()) && pollTimeout() == 0)
            rescanUnwatched();
    }
}

void FileSystemEvents::Reader::readAvailable() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (!stopped()) {
        const ssize_t count = ::read(mInotify, buffer, sizeof buffer);
        if (count <= 0) {
            if (count < 0 && errno == EINTR)
                continue;
            // The queue is empty: whatever happened before now has been read.
            mLastDrained = wallClock();
            return;
        }
        for (ssize_t offset = 0; offset < count && !stopped();) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            handle(*event);
            // Events vary in length: len counts the name with its padding, so a 16-byte header
            // with a 16-byte name field moves on by 32.
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

void FileSystemEvents::Reader::handle(const inotify_event& event) {
    // An overflow event belongs to no watch, so it is handled before any lookup. The rename still
    // pending is settled first, as its second half may be among the lost events.
    if (event.mask & IN_Q_OVERFLOW) {
        flushPendingMove();
        rescanAfterOverflow();
        return;
    }
    // The kernel has dropped this watch, either by itself or after unwatchTree() asked for it; in
    // the second case the entry is already gone and forget() does nothing.
    if (event.mask & IN_IGNORED) {
        forget(event.wd);
        return;
    }
    // A first half of a rename that this event does not complete was a move out of the trees;
    // its folder's watches go before the event's own folder is looked up.
    if (mPendingMove && !((event.mask & IN_MOVED_TO) && event.cookie == mPendingMove->cookie))
        flushPendingMove();
    const auto found = mFolders.find(event.wd);
    if (found == mFolders.end())
        return;
    // Below a root, the parent's watch reports a delete or move by name, so there is nothing more
    // to tell here. A root has no watched parent to do so.
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        if (found->second.parent < 0)
            rootGone(event.wd, event.mask & IN_UNMOUNT     ? "unmounted"
                               : event.mask & IN_MOVE_SELF ? "moved"
                                                           : "removed");
        else if (event.mask & IN_UNMOUNT)
            notice(QString("The folder %1 was unmounted").arg(text(pathOf(event.wd))));
        return;
    }
    // An event without a name is about the watched folder itself.
    if (event.len > 0)
        handleNamed(event, event.wd, found->second);
}

void FileSystemEvents::Reader::handleNamed(const inotify_event& event, int wd, const Folder& folder) {
    // The name field is padded with NULs, so its length is not len.
    const QByteArray name(event.name, qsizetype(strnlen(event.name, event.len)));
    const QByteArray path = joined(pathOf(wd), name);
    const bool isFolder = event.mask & IN_ISDIR;
    if (event.mask & IN_CREATE) {
        if (!isFolder) {
            emitEvent(Created, path);
        } else {
            emitEvent(FolderCreated, path);
            // Things may have been put into the new folder before its watch was in place, so the
            // walk reports all it finds. If the walk has already watched a subfolder whose own
            // create event is still queued, that event skips it through skipKnown. A listener may
            // still hear twice of the same item.
            if (folder.recursive)
                walk(path, wd, Walk{Report::Everything, 0, true, true});
        }
    } else if (event.mask & IN_DELETE) {
        emitEvent(Deleted, path);
    } else if (event.mask & IN_MOVED_FROM) {
        // Not reported yet: the next event or a short wait decides whether this is a rename or a
        // move out of the trees.
        mPendingMove = PendingMove{event.cookie, wd, name, path, isFolder};
    } else if (event.mask & IN_MOVED_TO) {
        if (mPendingMove) {
            // The folder's watches are in place before anyone hears of it, so that a change made
            // in it by whoever heard is never missed.
            const PendingMove from = *mPendingMove;
            mPendingMove.reset();
            // A watch stays with its folder through a rename, so an entry found here has only to
            // be hung in its new place. One without a watch is walked to get it.
            const int moved = from.folder ? childNamed(from.parent, from.name) : -1;
            if (moved >= 0)
                moveFolder(moved, wd, name);
            else if (from.folder && folder.recursive)
                walk(path, wd, Walk{Report::Nothing, 0, true, true});
            emitEvent(Renamed, from.path, path);
        } else {
            // Nothing came before it, so this came from outside the watched trees. The empty first
            // path tells the listener so, and the contents are watched but not reported one by
            // one.
            if (isFolder && folder.recursive)
                walk(path, wd, Walk{Report::Nothing, 0, true, true});
            emitEvent(Renamed, QByteArray(), path);
        }
    } else if ((event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) && !isFolder) {
        // A stream of writes to one file is one change until something else happens or the
        // listener has taken the changes.
        const unsigned taken = mOwner.mChangesTaken.load();
        if (path != mLastModified || taken != mLastModifiedTaken) {
            emitEvent(Modified, path);
            mLastModified = path;
            mLastModifiedTaken = taken;
        }
    }
}

void FileSystemEvents::Reader::flushPendingMove() {
    if (!mPendingMove)
        return;
    const PendingMove from = *mPendingMove;
    mPendingMove.reset();
    // The empty second path marks a move out of the watched trees.
    emitEvent(Renamed, from.path, QByteArray());
    if (from.folder) {
        // The watches would follow the folder to its new place and report changes there under the
        // old path, so they are removed.
        const int moved = childNamed(from.parent, from.name);
        if (moved >= 0)
            unwatchTree(moved);
    }
}

// Finds a child by name among those with a watch; -1 when the parent is gone or no such child is
// watched.
int FileSystemEvents::Reader::childNamed(int parent, const QByteArray& name) const {
    const auto found = mFolders.find(parent);
    if (found == mFolders.end())
        return -1;
    for (const int child : found->second.children) {
        const auto entry = mFolders.find(child);
        if (entry != mFolders.end() && entry->second.name == name)
            return child;
    }
    return -1;
}

// Both wd and newParent must be in the map, since operator[] would make an empty entry otherwise.
// The entries below the folder need no change, as they refer to it by descriptor.
void FileSystemEvents::Reader::moveFolder(int wd, int newParent, const QByteArray& newName) {
    Folder& folder = mFolders[wd];
    if (folder.parent >= 0) {
        auto& siblings = mFolders[folder.parent].children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), wd), siblings.end());
    }
    folder.parent = newParent;
    folder.name = newName;
    mFolders[newParent].children.push_back(wd);
}

void FileSystemEvents::Reader::unwatchTree(int wd) {
    // Collects the whole tree before removing anything, because forget() erases the entries whose
    // child lists are needed to find the rest.
    std::vector<int> pending{wd};
    std::vector<int> tree;
    while (!pending.empty()) {
        const int next = pending.back();
        pending.pop_back();
        const auto found = mFolders.find(next);
        if (found == mFolders.end())
            continue;
        tree.push_back(next);
        pending.insert(pending.end(), found->second.children.begin(), found->second.children.end());
    }
    for (const int each : tree) {
        inotify_rm_watch(mInotify, each);
        forget(each);
    }
}

void FileSystemEvents::Reader::forget(int wd) {
    const auto found = mFolders.find(wd);
    if (found == mFolders.end())
        return;
    // In unwatchTree() a parent is forgotten before its children, so it may be missing here.
    const auto parent = mFolders.find(found->second.parent);
    if (parent != mFolders.end()) {
        auto& siblings = parent->second.children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), wd), siblings.end());
    }
    mFolders.erase(found);
    --mOwner.mWatchCount;
}

void FileSystemEvents::Reader::rootGone(int wd, const char* why) {
    const QByteArray path = pathOf(wd);
    notice(QString("The watched folder %1 was %2; it is looked for every %3 seconds")
               .arg(text(path), QLatin1String(why))
               .arg(mOwner.mRescanIntervalMs / 1000.0));
    // The path must have been taken before this, which erases the entry it is built from. A moved
    // root would otherwise keep sending events under a path it no longer has.
    unwatchTree(wd);
    for (const Root& root : mRoots)
        if (root.path == path && !mMissingRoots.contains(path))
            mMissingRoots.append(path);
}

// Events after the last time the queue was empty may be lost: report what changed since then,
// and everything in folders that had no watch yet.
void FileSystemEvents::Reader::rescanAfterOverflow() {
    // If the queue was last empty at second 1000, files with times from 998 on are reported, so
    // some may be reported a second time.
    const time_t since = mLastDrained - kScanSlackSeconds;
    notice("The kernel's event queue overflowed: the watched folders are scanned for changes");
    for (const Root& root : mRoots) {
        // These are looked for by rescanUnwatched() at the end.
        if (mMissingRoots.contains(root.path))
            continue;
        if (root.folder) {
            // skipKnown must be false: the root has its watch already, and the walk would stop
            // there without scanning.
            walk(root.path, -1, Walk{Report::ChangedSince, since, false, true});
        } else {
            const QByteArray parent = root.path.left(std::max<qsizetype>(1, root.path.lastIndexOf('/')));
            walk(parent, -1, Walk{Report::ChangedSince, since, false, false});
        }
    }
    rescanUnwatched();
}

void FileSystemEvents::Reader::rescanUnwatched() {
    // Taken from the previous scan before the next line overwrites it, so that successive scans
    // overlap by the slack and leave no gap.
    const time_t since = time_t(mLastRescanMs / 1000) - kScanSlackSeconds;
    mLastRescanMs = wallClockMs();
    // The list is emptied first and filled again with the roots still missing, so the loop does
    // not run over a list it appends to.
    const QList<QByteArray> missing = std::exchange(mMissingRoots, {});
    for (const QByteArray& path : missing) {
        struct stat status {};
        if (::stat(path.constData(), &status) != 0) {
            mMissingRoots.append(path);
            continue;
        }
        notice(QString("The watched folder %1 is there again").arg(text(path)));
        // A root that has come back may hold anything, so all of its contents are reported,
        // whatever their times.
        if (S_ISDIR(status.st_mode))
            walk(path, -1, Walk{Report::Everything, 0, false, true});
        else
            emitEvent(Created, path);
    }
    // Emptied together with the set of paths, because a folder refused again is put back through
    // watchLimitShortfall(). A path left in the set would make that return early, and the folder
    // would drop out of later scans.
    const QList<Unwatched> unwatched = std::exchange(mUnwatched, {});
    mUnwatchedPaths.clear();
    // Each tries for its watch again: a limit raised meanwhile gives it one now.
    for (const Unwatched& folder : unwatched)
        walk(folder.path, folder.parent, Walk{Report::ChangedSince, since, false, true});
}
