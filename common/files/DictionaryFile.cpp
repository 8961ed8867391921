/*
 * Loads a shared dictionary and changes it under a lock. load sorts what it finds into missing,
 * read or unreadable, and changeWithin builds on that status to decide whether it may go on.
 * change and tryChange differ only in how long they wait and in how much of the outcome they
 * report. The order in changeWithin matters: lock, load, deal with damage, apply the change,
 * compare, write.
 */
#include "DictionaryFile.h"

#include "AtomicFile.h"
#include "FileLock.h"
#include "FileSizeLimit.h"
#include "PropertyList.h"
#include "TraceSink.h"

#include <QFileInfo>

namespace {

// Hands the attempt back so that a caller can trace, fill the error and return in one statement.
LockAttempt fail(QString* error, const QString& reason, LockAttempt attempt = LockAttempt::Failed) {
    TraceSink::trace(reason);
    if (error)
        *error = reason;
    return attempt;
}

bool isPrivate(const QString& path) {
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Mode 0600 passes; 0640 does not, for its group read bit.
    return (QFileInfo(path).permissions() & others) == 0;
}

} // namespace

DictionaryFile::DictionaryFile(const QString& path, std::chrono::milliseconds lockTimeout)
    : mPath(path), mLockTimeout(lockTimeout) {}

bool DictionaryFile::exists() const {
    return !mPath.isEmpty() && QFileInfo::exists(mPath);
}

DictionaryFile::Contents DictionaryFile::load() const {
    if (mPath.isEmpty())
        return {};
    // Must come before PropertyList loads the file. Too large a file counts as unreadable, not
    // missing, which keeps changeWithin from overwriting it.
    if (!FileSizeLimit::allows(mPath, FileSizeLimit::kSharedFile))
        return {Status::Unreadable, {}};
    const PropertyList::Contents contents = PropertyList::load(mPath);
    switch (contents.status) {
    case PropertyList::Status::Missing:
        return {};
    case PropertyList::Status::Read:
        // A property list may also have an array or a plain value on top; toMap would make that an
        // empty dictionary and hide the damage.
        if (contents.value.typeId() == QMetaType::QVariantMap)
            return {Status::Read, contents.value.toMap()};
        TraceSink::trace("The file holds no dictionary and cannot be read: " + mPath);
        break;
    case PropertyList::Status::Unreadable:
        break;
    }
    return {Status::Unreadable, {}};
}

QVariantMap DictionaryFile::read() const {
    return load().values;
}

bool DictionaryFile::change(const Change& change, Damaged damaged, QString* error) const {
    // Busy and Failed both become false here; a caller that must tell them apart uses tryChange.
    return changeWithin(mLockTimeout, change, damaged, error) == LockAttempt::Done;
}

LockAttempt DictionaryFile::tryChange(const Change& change, Damaged damaged, QString* error) const {
    return changeWithin(std::chrono::milliseconds::zero(), change, damaged, error);
}

LockAttempt DictionaryFile::changeWithin(std::chrono::milliseconds lockTimeout, const Change& change,
                                         Damaged damaged, QString* error) const {
    if (mPath.isEmpty())
        return fail(error, "A shared file without a path is not changed");
    FileLock lock(mPath);
    QString lockError;
    const FileLock::Result locked = lock.lock(lockTimeout, nullptr, &lockError);
    // Not traced, since repeated tries would fill the trace; a timeout after a real wait goes
    // through fail below.
    if (locked == FileLock::Result::TimedOut && lockTimeout == std::chrono::milliseconds::zero()) {
        // A try that does not wait is tried again and again: its caller says how it ended.
        if (error)
            *error = "Not changed: " + lockError;
        return LockAttempt::Busy;
    }
    if (locked != FileLock::Result::Acquired)
        return fail(error, "Not changed: " + lockError,
                    locked == FileLock::Result::TimedOut ? LockAttempt::Busy : LockAttempt::Failed);
    // Loaded only once the lock is held; an earlier reading could miss another program's change
    // and write over it.
    Contents stored = load();
    if (stored.status == Status::Unreadable) {
        if (damaged == Damaged::Refuse)
            return fail(error, "Not changed, as it could not be read; it stays as it is: " + mPath);
        const QString aside = AtomicFile::setAside(mPath);
        if (aside.isEmpty())
            return fail(error, "Not changed, as it could neither be read nor set aside: " + mPath);
        TraceSink::trace(
            QString("%1 could not be read; it is kept as %2 and a fresh one started").arg(mPath, aside));
    }
    // Copied first because the change edits stored.values in place.
    const QVariantMap before = stored.values;
    if (!change(stored.values))
        return LockAttempt::Done;
    // The programs set many of these values again at each login or run; a private file that
    // already holds them, as a property list tells them, is left as it is, which spares its write
    // and the waits on the disk.
    if (stored.status == Status::Read && isPrivate(mPath)) {
        const QByteArray wanted = PropertyList::toData(stored.values);
        // Two empty results would compare equal without showing that the values match, so an empty
        // one leads on to the write.
        if (!wanted.isEmpty() && wanted == PropertyList::toData(before))
            return LockAttempt::Done;
    }
    QString writeError;
    if (!PropertyList::write(mPath, stored.values, PropertyList::Format::Xml, &writeError))
        return fail(error, "Not written: " + writeError);
    return LockAttempt::Done;
}
