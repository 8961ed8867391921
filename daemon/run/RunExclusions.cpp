/*
 * Decides which paths a run leaves out and which backup-set entries its walk starts from. setRules
 * swaps in the rules together with the patterns derived from them, and the queries read both under
 * the same lock, leaving the matching itself to BackupExclusions.
 */
#include "RunExclusions.h"

#include "BackupExclusions.h"
#include "DaemonTrace.h"
#include "TSRegExpMatcher.h"

#include <QSet>

namespace {

QString keysText(const QVariantMap& dictionary) {
    return dictionary.keys().join(", ");
}

QStringList trueKeys(const QVariantMap& dictionary) {
    QStringList keys;
    for (auto entry = dictionary.cbegin(); entry != dictionary.cend(); ++entry) {
        if (entry.value().toBool())
            keys << entry.key();
    }
    return keys;
}

} // namespace

void RunExclusions::setRules(const Rules& rules) {
    QStringList patterns;
    // Built before the lock is taken, so a query waits for the two assignments and not for the
    // patterns.
    for (auto entry = rules.partialNames.cbegin(); entry != rules.partialNames.cend(); ++entry)
        patterns << TSRegExpMatcher::escapedPattern(entry.key());
    std::lock_guard<std::mutex> guard(mLock);
    mRules = rules;
    mPartialPatterns = patterns;
}

bool RunExclusions::shouldExcludeUserFile(const QString& path) const {
    std::lock_guard<std::mutex> guard(mLock);
    return BackupExclusions::matchesPartialPattern(path, mPartialPatterns) ||
           BackupExclusions::isInUserExclusion(path, mRules.user);
}

bool RunExclusions::shouldExcludeHiddenFile(const QString& path) const {
    std::lock_guard<std::mutex> guard(mLock);
    return mRules.excludeHidden && BackupExclusions::isHidden(path);
}

bool RunExclusions::shouldExcludeDefaultFile(const QString& path) const {
    std::lock_guard<std::mutex> guard(mLock);
    return BackupExclusions::isDefaultExcluded(path, mRules.defaults, mRules.mountRoots);
}

QStringList RunExclusions::topLevelEntries(const QStringList& backupSet) const {
    std::lock_guard<std::mutex> guard(mLock);
    // A default or user key counts only when its value is true; a partial name counts by being
    // present, whatever its value.
    const QStringList keys = trueKeys(mRules.defaults) + trueKeys(mRules.user) + mRules.partialNames.keys();
    trace(QString("mDefaultDict:(%1)\n").arg(keysText(mRules.defaults)), false);
    trace(QString("allDictExcludeRecords:(%1)\n").arg(keys.join(", ")), false);
    if (!mRules.partialNames.isEmpty())
        trace("Files/Folders exclusion based on full/partial name: " + mRules.partialNames.keys().join(" ") +
                  " ",
              false);
    const bool everything = keys.contains("/") || keys.contains("*");
    const QSet<QString> excluded(keys.cbegin(), keys.cend());
    QStringList entries;
    QSet<QString> taken;
    for (const QString& entry : backupSet) {
        if (everything && !BackupExclusions::isOnMountedVolume(entry, mRules.mountRoots))
            continue;
        // Whole strings are compared: an exclusion of /a/b drops the entry /a/b but not /a/b/c. A
        // repeated entry keeps its first place.
        if (excluded.contains(entry) || taken.contains(entry))
            continue;
        taken.insert(entry);
        entries << entry;
    }
    return entries;
}
