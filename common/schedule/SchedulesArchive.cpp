/*
 * Reads and changes the list of schedule items kept in one keyed archive file. Reads take no lock
 * and go through load(), which tells a missing file from an unreadable one. Every write goes
 * through changeUnderLock(): it takes the file lock, loads what is stored, lets the caller's
 * function alter the list and writes the result if that function returns true. Two states outlive
 * a call: a per-thread mark that refuses nested changes, and a record of the last file state whose
 * messages were traced.
 */
#include "SchedulesArchive.h"

#include "AtomicFile.h"
#include "FileLock.h"
#include "FileSizeLimit.h"
#include "KeyedArchive.h"
#include "TSScheduleItem.h"
#include "TraceSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <optional>

#include <sys/stat.h>

namespace {

const QString archiveKey = QStringLiteral("Schedules");

// Set while a change of update() runs on this thread: a write from inside it would wait for
// the lock its own update holds.
thread_local bool insideChange = false;

// One odd element costs only itself: it is traced and skipped, and the rest still load. Elements
// of the TSScheduleItem class are converted, so callers deal with a single item type.
QList<NorvaneScheduleItem> decodeItems(const QVariantList& elements, const QString& path) {
    QList<NorvaneScheduleItem> items;
    items.reserve(elements.size());
    for (const QVariant& element : elements) {
        if (element.userType() != qMetaTypeId<ArchivedObject>()) {
            TraceSink::trace("Schedules archive element that is not an object left out: " + path);
            continue;
        }
        const ArchivedObject object = element.value<ArchivedObject>();
        if (object.className() == "NorvaneScheduleItem")
            items.append(NorvaneScheduleItem::initWithCoder(object));
        else if (object.className() == "TSScheduleItem")
            items.append(TSScheduleItem::initWithCoder(object).toNorvaneScheduleItem());
        else
            TraceSink::trace("Schedules archive element of class \"" + object.className() +
                             "\" left out: " + path);
    }
    return items;
}

// What the archive holds; readable is false when a file is there that cannot be read, whose
// jobs must then not be written over.
struct Stored {
    bool readable = true;
    QList<NorvaneScheduleItem> items;
};

// One state of the file: an atomic write gives a new inode, a write in place a new size or
// change time.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileState&) const = default;
};

std::optional<FileState> fileStateOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // The cast comes before the multiplication, so it is done in 64 bits. A time of 2 seconds and
    // 5 nanoseconds becomes 2000000005.
    const auto nanoseconds = [](const timespec& time) {
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return FileState{status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim)};
}

// The archive is read on every schedule check: what reading one state of the file has to say
// (it is damaged, elements are left out) is said the first time only.
class ReadReports {
public:
    // Only the latest path and state are remembered, so reading two files in turn reports each of
    // them again. Without a state nothing can be compared, and the messages count as new. The
    // mutex lets several threads read at once.
    bool isNew(const QString& path, const std::optional<FileState>& state) {
        QMutexLocker locker(&mLock);
        if (state && path == mPath && state == mState)
            return false;
        mPath = path;
        mState = state;
        return true;
    }

private:
    QMutex mLock;
    QString mPath;
    std::optional<FileState> mState;
};

ReadReports& readReports() {
    static ReadReports reports;
    return reports;
}

// The note of an unreadable file is the caller's: a read takes it as empty, a change refuses it.
Stored load(const QString& path, const QString& unreadableNote = QString()) {
    // No path or no file is a normal empty archive: readable stays true, so a first change may
    // create the file.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    // Taken before the contents are read. If the file is replaced in between, its messages are
    // booked under the old state, and the next read reports the new one instead of staying silent.
    const std::optional<FileState> state = fileStateOf(path);
    Stored stored;
    QStringList said;
    {
        // Messages from decoding are held back here so that they can be dropped when this state
        // was already reported. The block ends before the loop below traces them, so they are not
        // held a second time.
        TraceSink::Held held;
        const std::optional<QVariantList> elements =
            FileSizeLimit::allows(path, FileSizeLimit::kSchedulesArchive)
                ? KeyedArchive::readArray(path, archiveKey)
                : std::nullopt;
        if (elements)
            stored.items = decodeItems(*elements, path);
        else
            stored.readable = false;
        said = held.lines();
    }
    if (!stored.readable && !unreadableNote.isEmpty())
        said << unreadableNote;
    if (!said.isEmpty() && readReports().isNew(path, state))
        for (const QString& line : said)
            TraceSink::trace(line);
    return stored;
}

QList<NorvaneScheduleItem> readFrom(const QString& path) {
    return load(path, "Schedules archive damaged or unreadable, taken as empty: " + path).items;
}

// An empty optional means a file that exists but cannot be read. A missing file still gives a
// list, with nothing in it.
std::optional<QList<NorvaneScheduleItem>> readIntactFrom(const QString& path) {
    Stored stored = load(path, "Schedules archive damaged or unreadable: " + path);
    if (!stored.readable)
        return std::nullopt;
    return std::move(stored.items);
}

bool writeTo(const QString& path, const QList<NorvaneScheduleItem>& items, QString* error) {
    QVariantList elements;
    elements.reserve(items.size());
    for (const NorvaneScheduleItem& item : items)
        elements.append(QVariant::fromValue(item.encodeWithCoder()));
    return KeyedArchive::writeArray(path, archiveKey, elements, error);
}

bool fail(QString* error, const QString& reason) {
    TraceSink::trace(reason);
    if (error)
        *error = reason;
    return false;
}

// Resets the mark on every way out, even if the change throws; a mark left set would make this
// thread refuse all later changes.
struct ChangeScope {
    ChangeScope() { insideChange = true; }
    ~ChangeScope() { insideChange = false; }
};

enum class Start { FromStored, Empty };

// A whole new list replaces an archive that could not be read: the old file is kept beside it.
bool setAsideForAFreshStart(const QString& path) {
    const QString aside = AtomicFile::setAside(path);
    if (aside.isEmpty())
        return false;
    TraceSink::trace("Schedules archive could not be read; it is kept as " + aside +
                     " and a fresh one started");
    return true;
}

// Done means that the call ended without an error, not that something was written. Busy is kept
// for an attempt with zero wait that found the lock taken; everything else that goes wrong is
// Failed, traced and copied to the error.
LockAttempt changeUnderLock(Start start, const SchedulesArchive::Change& change, QString* error,
                            std::chrono::milliseconds lockTimeout, const std::atomic_bool* stop) {
    const auto failed = [error](const QString& reason) {
        fail(error, reason);
        return LockAttempt::Failed;
    };
    if (insideChange)
        return failed("Schedules archive changed from inside its own change; refused");
    const QString archivePath = SchedulesArchive::path();
    if (archivePath.isEmpty())
        return failed("Schedules archive has no configured path");
    // The lock is taken before the load, so no other holder of it can write between reading the
    // list and saving it.
    FileLock lock(archivePath);
    QString lockError;
    const FileLock::Result locked = lock.lock(lockTimeout, stop, &lockError);
    if (locked == FileLock::Result::TimedOut && lockTimeout == std::chrono::milliseconds::zero()) {
        // A try that does not wait is tried again and again: its caller says how it ended.
        if (error)
            *error = "Schedules archive not changed: " + lockError;
        return LockAttempt::Busy;
    }
    if (locked != FileLock::Result::Acquired)
        return failed("Schedules archive not changed: " + lockError);
    const Stored stored = load(archivePath);
    if (!stored.readable && start == Start::FromStored)
        return failed("Schedules archive could not be read, so it is not changed; it stays as it is: " +
                      archivePath);
    // Reached only with Start::Empty. If the old file cannot be moved aside, the new list is
    // refused, because writing it would destroy what could not be read.
    if (!stored.readable && !setAsideForAFreshStart(archivePath))
        return failed("Schedules archive could not be read nor set aside, so it is not replaced: " +
                      archivePath);
    // With Start::Empty the change sees an empty list even when the archive was readable.
    QList<NorvaneScheduleItem> items;
    if (start == Start::FromStored)
        items = stored.items;
    bool changed = false;
    {
        ChangeScope scope;
        changed = change(items);
    }
    // A change that returns false leaves the file untouched, whatever it did to its copy of the
    // list.
    if (!changed)
        return LockAttempt::Done;
    QString writeError;
    if (!writeTo(archivePath, items, &writeError))
        return failed("Schedules archive not written: " + writeError + " " + archivePath);
    return LockAttempt::Done;
}

} // namespace

// A relative path would depend on the working directory of the program, so it is treated as not
// configured. Reads then give an empty list, and changes fail.
QString SchedulesArchive::path() {
    const QString configured = NorvaneScheduleItem::pathForApplicationFile();
    if (!QDir::isAbsolutePath(configured)) {
        TraceSink::trace("SchedulerSettingsFile is not configured as an absolute path");
        return QString();
    }
    return configured;
}

QList<NorvaneScheduleItem> SchedulesArchive::read() {
    return readFrom(path());
}

std::optional<QList<NorvaneScheduleItem>> SchedulesArchive::readIntact() {
    return readIntactFrom(path());
}

// The given list replaces everything stored, including jobs that another program added since the
// caller last read. Use update() to alter single items.
bool SchedulesArchive::write(const QList<NorvaneScheduleItem>& items, QString* error,
                             std::chrono::milliseconds lockTimeout, const std::atomic_bool* stop) {
    return changeUnderLock(
               Start::Empty,
               [&items](QList<NorvaneScheduleItem>& stored) {
                   stored = items;
                   return true;
               },
               error, lockTimeout, stop) == LockAttempt::Done;
}

// True also when the change declined to alter anything; a caller that needs to know must note the
// change's own result, as SchedulerModel::changeSchedules() does.
bool SchedulesArchive::update(const Change& change, QString* error, std::chrono::milliseconds lockTimeout,
                              const std::atomic_bool* stop) {
    return changeUnderLock(Start::FromStored, change, error, lockTimeout, stop) == LockAttempt::Done;
}

// Zero wait makes a taken lock come back as Busy at once, without a trace, so the caller can try
// again later.
LockAttempt SchedulesArchive::tryUpdate(const Change& change, QString* error) {
    return changeUnderLock(Start::FromStored, change, error, std::chrono::milliseconds::zero(), nullptr);
}
