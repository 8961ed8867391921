/*
 * Loads, saves and replaces the backup set together with its check states, each time as one step
 * run under the lock on the set file's path. Loading also repairs a damaged set file. Both ways of
 * writing store the check states first and the set last, so a failure with the states leaves the
 * set as it was.
 */
#include "BackupSetFiles.h"

#include "DictionaryFile.h"
#include "FileLock.h"

#include <QFileInfo>
#include <QSet>

namespace {

// Keeps the first of equal paths and the order of the rest.
QStringList usablePaths(const QStringList& paths) {
    QStringList usable;
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (BackupSetFile::isUsablePath(path) && !seen.contains(path)) {
            seen.insert(path);
            usable.append(path);
        }
    }
    return usable;
}

} // namespace

BackupSetFiles::BackupSetFiles(const QString& setPath, const QString& checkStatePath,
                               std::chrono::milliseconds lockTimeout)
    : mSet(setPath), mStates(checkStatePath), mLockTimeout(lockTimeout) {}

// False means either that the lock was not acquired, in which case the step never ran, or that the
// step itself failed.
bool BackupSetFiles::underLock(const std::function<bool()>& step, QString* error) const {
    FileLock lock(mSet.path());
    if (lock.lock(mLockTimeout, nullptr, error) != FileLock::Result::Acquired)
        return false;
    return step();
}

std::optional<BackupSetFiles::Pair> BackupSetFiles::load(QString* error) const {
    Pair pair;
    const bool read = underLock(
        [&] {
            pair.states = mStates.read();
            pair.set = mSet.load();
            if (pair.set.damaged) {
                pair.setAside = mSet.setAside();
                // The new file is written only once the damaged one has been moved; if it could
                // not be moved, it stays in place and is not written over.
                if (!pair.setAside.isEmpty())
                    mSet.write(usablePaths(pair.set.paths));
            }
            return true;
        },
        error);
    if (!read)
        return std::nullopt;
    return pair;
}

bool BackupSetFiles::save(const std::optional<QStringList>& set, const std::optional<QVariantMap>& states,
                          QString* error) const {
    return underLock(
        [&] {
            if (states && !mStates.write(*states, error))
                return false;
            // A set that is not given counts as success, so saving the states alone works.
            return !set || mSet.write(*set, error);
        },
        error);
}

bool BackupSetFiles::replaceSet(QStringList& newSet, const Adjust& adjust, QString* error) const {
    return underLock(
        [&] {
            const auto change = [&](QVariantMap& states) {
                adjust(states, newSet);
                return true;
            };
            // Without a check-state file adjust is never called, and newSet is written just as the
            // caller passed it.
            if (QFileInfo::exists(mStates.path()) &&
                !DictionaryFile(mStates.path(), mLockTimeout)
                     .change(change, DictionaryFile::Damaged::Refuse, error))
                return false;
            // This has to follow the change above, since adjust may have taken paths out of
            // newSet.
            return mSet.write(newSet, error);
        },
        error);
}
