/*
 * Loads and rewrites the scheduled jobs kept in one keyed archive file. read() decodes the file
 * without taking the lock. write() and update() both go through changeUnderLock(), which takes the
 * file lock, loads the stored jobs, lets a change function edit a list and saves that list only
 * when the function returns true. update() starts from the stored jobs and gives up when they
 * cannot be read, while write() starts from an empty list and may set an unreadable file aside
 * first.
 */
#include "SchedulesArchive.h"

#include "AtomicFile.h"
#include "FileLock.h"
#include "KeyedArchive.h"
#include "TSScheduleItem.h"
#include "TraceSink.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString archiveKey = QStringLiteral("Schedules");

// Set while a change of update() runs on this thread: a write from inside it would wait for
// the lock its own update holds.
thread_local bool insideChange = false;

// Jobs of both archived classes end up in one list in their stored order, the TSScheduleItem ones
// converted on the way. An element that fits neither is traced and skipped, so one odd element
// does not cost the caller the others.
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

// A missing file or an empty path counts as readable and empty, which lets update() save the very
// first job. Only a file that exists and yields no array is reported as unreadable.
Stored load(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    const std::optional<QVariantList> elements = KeyedArchive::readArray(path, archiveKey);
    if (!elements)
        return {false, {}};
    return {true, decodeItems(*elements, path)};
}

// The readable flag ends here in a trace: the returned list alone does not tell a damaged archive
// from one without jobs. Code that is going to save must use load() and check the flag.
QList<NorvaneScheduleItem> readFrom(const QString& path) {
    Stored stored = load(path);
    if (!stored.readable)
        TraceSink::trace("Schedules archive damaged or unreadable, taken as empty: " + path);
    return stored.items;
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

struct ChangeScope {
    // Clearing the flag in the destructor covers a change that throws as well; otherwise this
    // thread would be refused every later write.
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

bool changeUnderLock(Start start, const SchedulesArchive::Change& change, QString* error,
                     std::chrono::milliseconds lockTimeout, const std::atomic_bool* stop) {
    // Checked before the lock is tried, so a nested write fails at once instead of using up its
    // timeout. read() stays usable inside a change, since it neither looks at this flag nor takes
    // the lock.
    if (insideChange)
        return fail(error, "Schedules archive changed from inside its own change; refused");
    const QString archivePath = SchedulesArchive::path();
    if (archivePath.isEmpty())
        return fail(error, "Schedules archive has no configured path");
    FileLock lock(archivePath);
    QString lockError;
    if (lock.lock(lockTimeout, stop, &lockError) != FileLock::Result::Acquired)
        return fail(error, "Schedules archive not changed: " + lockError);
    // The load has to come after the lock is held: a list read earlier could lack jobs another
    // writer saved meanwhile, and writing it back would drop them.
    const Stored stored = load(archivePath);
    if (!stored.readable && start == Start::FromStored)
        return fail(error, "Schedules archive could not be read, so it is not changed; it stays as it is: " +
                               archivePath);
    // Only Start::Empty gets here with an unreadable file. If the old file cannot be moved away
    // the write is refused, so its contents are not overwritten.
    if (!stored.readable && !setAsideForAFreshStart(archivePath))
        return fail(error, "Schedules archive could not be read nor set aside, so it is not replaced: " +
                               archivePath);
    QList<NorvaneScheduleItem> items;
    if (start == Start::FromStored)
        items = stored.items;
    bool changed = false;
    {
        ChangeScope scope;
        changed = change(items);
    }
    // A change that returns false had nothing to save. That counts as success: nothing is written
    // and the error text stays untouched.
    if (!changed)
        return true;
    QString writeError;
    if (!writeTo(archivePath, items, &writeError))
        return fail(error, "Schedules archive not written: " + writeError + " " + archivePath);
    return true;
}

} // namespace

QString SchedulesArchive::path() {
    const QString configured = NorvaneScheduleItem::pathForApplicationFile();
    // A relative path would name a different file in each working directory. The empty text
    // returned instead makes read() give no jobs and makes write() and update() fail.
    if (!QDir::isAbsolutePath(configured)) {
        TraceSink::trace("SchedulerSettingsFile is not configured as an absolute path");
        return QString();
    }
    return configured;
}

QList<NorvaneScheduleItem> SchedulesArchive::read() {
    return readFrom(path());
}

bool SchedulesArchive::write(const QList<NorvaneScheduleItem>& items, QString* error,
                             std::chrono::milliseconds lockTimeout, const std::atomic_bool* stop) {
    // The function given here ignores what it receives and returns true, so an empty or unchanged
    // list is written too.
    return changeUnderLock(
        Start::Empty,
        [&items](QList<NorvaneScheduleItem>& stored) {
            stored = items;
            return true;
        },
        error, lockTimeout, stop);
}

bool SchedulesArchive::update(const Change& change, QString* error, std::chrono::milliseconds lockTimeout,
                              const std::atomic_bool* stop) {
    return changeUnderLock(Start::FromStored, change, error, lockTimeout, stop);
}
