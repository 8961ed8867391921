/*
 * Keeps a dictionary file that maps the paths of a backup set to their sizes as decimal text, or
 * to kUnknown. writeForSet replaces the whole file with the entries of one set; storeSize and
 * storeMeasuredSizes change single entries in an existing file. These three hold the lock on the
 * list from before their read until after their write, so none of them overwrites another's
 * change. An empty list path makes reads come back empty and writes fail.
 */
#include "BackupSetSizeList.h"

#include "FileLock.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

#include <QFile>

#include <chrono>

#include <sys/stat.h>

namespace {

constexpr std::chrono::seconds kListLockWait{5};
constexpr int kWriteTries = 3;

bool isDecimal(const QString& text) {
    bool ok = false;
    text.toULongLong(&ok);
    // toULongLong() also accepts leading white space and a plus sign; the first-character test
    // turns away " 12" and "+12".
    return ok && !text.isEmpty() && text.at(0).isDigit();
}

// The bytes of the entry itself: a link counts as the link, never as what it points at.
quint64 ownSize(const QString& path) {
    struct stat status {};
    // An entry that cannot be examined, for example one deleted meanwhile, counts as 0 bytes.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return quint64(status.st_size);
}

} // namespace

BackupSetSizeList::BackupSetSizeList(const QString& listPath, const QString& flagPath)
    : mListPath(listPath), mFlagPath(flagPath) {}

BackupSetSizeList BackupSetSizeList::forUser(const QString& user) {
    return BackupSetSizeList(sizeListPath(user), flagFilePath());
}

QString BackupSetSizeList::flagFilePath() {
    return TSLocalizedString("BackupsetSizeFlagPath");
}

QString BackupSetSizeList::sizeListPath(const QString& user) {
    if (!PathTemplate::isPlainName(user))
        return {};
    return PathTemplate::fill(TSLocalizedString("BackupsetSizePath"), {user});
}

bool BackupSetSizeList::isFolder(const QString& path) {
    // The ending alone is enough, so such a path counts as a folder whatever is on disk.
    return path.endsWith(QLatin1String(".app")) || TSUtility::isDirectory(path);
}

QVariantMap BackupSetSizeList::read() const {
    if (mListPath.isEmpty())
        return {};
    QVariantMap sizes = PropertyList::readDictionary(mListPath);
    for (auto entry = sizes.begin(); entry != sizes.end(); ++entry) {
        // Any text that is not a number becomes kUnknown, so hasUnknownSize needs to compare with
        // that one value only.
        if (!isDecimal(entry.value().toString()))
            entry.value() = kUnknown;
    }
    return sizes;
}

bool BackupSetSizeList::hasUnknownSize() const {
    const QVariantMap sizes = read();
    for (auto entry = sizes.cbegin(); entry != sizes.cend(); ++entry) {
        if (entry.value().toString() == kUnknown)
            return true;
    }
    return false;
}

QMap<QString, quint64> BackupSetSizeList::knownSizes(const QStringList& set) const {
    const QVariantMap sizes = read();
    QMap<QString, quint64> known;
    for (const QString& path : set) {
        const QString size = sizes.value(path).toString();
        // A path missing from the list gives an empty text and is left out, so the result can be
        // smaller than the set.
        if (isDecimal(size))
            known.insert(path, size.toULongLong());
    }
    return known;
}

bool BackupSetSizeList::storeSize(const QString& path, quint64 size) const {
    if (mListPath.isEmpty() || path.isEmpty() || !QFile::exists(mListPath))
        return false;
    FileLock lock(mListPath);
    if (lock.lock(kListLockWait) != FileLock::Result::Acquired)
        return false;
    QVariantMap sizes = PropertyList::readDictionary(mListPath);
    // Adds the path when the list lacks it, unlike storeMeasuredSizes.
    sizes.insert(path, QString::number(size));
    return PropertyList::write(mListPath, sizes);
}

bool BackupSetSizeList::storeMeasuredSizes(const QMap<QString, quint64>& sizes) const {
    if (mListPath.isEmpty() || sizes.isEmpty() || !QFile::exists(mListPath))
        return false;
    FileLock lock(mListPath);
    if (lock.lock(kListLockWait) != FileLock::Result::Acquired)
        return false;
    QVariantMap stored = PropertyList::readDictionary(mListPath);
    bool changed = false;
    for (auto size = sizes.cbegin(); size != sizes.cend(); ++size) {
        const QString text = QString::number(size.value());
        // Only paths still listed are updated, so a measurement that ends after its path left the
        // set does not bring it back.
        if (stored.contains(size.key()) && stored.value(size.key()).toString() != text) {
            stored.insert(size.key(), text);
            changed = true;
        }
    }
    // Nothing to change counts as success, without touching the file.
    return !changed || PropertyList::write(mListPath, stored);
}

BackupSetSizeList::Result
BackupSetSizeList::writeForSet(const QStringList& set, bool foldersUnknown, const QString& user,
                               const std::function<void()>& pauseAfterFailure) const {
    Result result;
    if (mListPath.isEmpty())
        return result;
    FileLock lock(mListPath);
    if (lock.lock(kListLockWait) != FileLock::Result::Acquired)
        return result;
    const QVariantMap stored = read();
    for (const QString& path : set) {
        if (isFolder(path)) {
            // A folder stored as "500" keeps "500" unless foldersUnknown is set; a new one starts
            // as kUnknown. Folder sizes never enter filesTotal.
            result.sizes.insert(path, foldersUnknown ? kUnknown : stored.value(path, kUnknown));
        } else {
            const quint64 size = ownSize(path);
            result.sizes.insert(path, QString::number(size));
            result.filesTotal += size;
        }
    }
    // The callback runs after each failed try, the last included, while the list is still locked.
    // It must not be empty, since calling an empty std::function throws.
    for (int attempt = 0; attempt < kWriteTries && !result.written; ++attempt) {
        result.written = PropertyList::write(mListPath, result.sizes);
        if (!result.written)
            pauseAfterFailure();
    }
    // The flag is written only once the new list is in place and unlocked. Its own failure does
    // not change the result.
    lock.unlock();
    if (result.written)
        writeFlag(user);
    return result;
}

bool BackupSetSizeList::writeFlag(const QString& text) const {
    if (mFlagPath.isEmpty())
        return false;
    PrivateFolder::ensureParentOf(mFlagPath);
    for (int attempt = 0; attempt < kWriteTries; ++attempt) {
        if (tessaryExtension::saveToFile(text, mFlagPath))
            return true;
    }
    return false;
}
