/*
 * Answers whether a path is excluded, from one account's lists. The constructor prepares the forms
 * the tests use: default rules for runs, checked user rules and escaped patterns. The tests then
 * build on each other: user and hidden rules make up shouldExclude(), and isLeftOutOfRuns() adds
 * the defaults. storeUserExclusion() changes the stored preferences and leaves existing objects as
 * they were, so a new one has to be built to see the change.
 */
#include "ExclusionRules.h"

#include "ApplicationPreferences.h"
#include "BackupExclusions.h"
#include "DictionaryFile.h"
#include "Extention.h"
#include "TSRegExpMatcher.h"

ExclusionRules::ExclusionRules(const Lists& lists)
    : mLists(lists), mDefaultsForRun(BackupExclusions::defaultExclusionsForRun(lists.defaults)),
      mUserDict(BackupExclusions::withoutTrailingSlashes(lists.user)) {
    // Only the prepared copy loses its unchecked entries; mLists.user keeps them for
    // localviewExcludeList().
    Extention::filterUnselectedEntries(mUserDict);
    for (auto entry = lists.partialNames.cbegin(); entry != lists.partialNames.cend(); ++entry)
        mPartialPatterns << TSRegExpMatcher::escapedPattern(entry.key());
}

ExclusionRules ExclusionRules::fromPreferences(const QString& preferencesPath, const QString& account) {
    const ApplicationPreferences::Settings stored = ApplicationPreferences(preferencesPath).readOrDefaults();
    const ApplicationPreferences::UserSettings user = stored.user(account);
    Lists lists;
    lists.defaults = user.defaultExclusions();
    lists.user = user.userSpecifiedExclusions();
    lists.partialNames = user.partialFileExclusions();
    lists.excludeHidden = stored.excludesHiddenFiles();
    lists.mountRoots = BackupExclusions::mountedVolumeRoots();
    return ExclusionRules(lists);
}

LockAttempt ExclusionRules::storeUserExclusion(const QString& preferencesPath, const QString& account,
                                               const QString& path, bool excluded, QString* error) {
    return DictionaryFile(preferencesPath)
        .tryChange(
            [&](QVariantMap& values) {
                // toMap() returns copies, so each changed map has to be put back into the one that
                // holds it, the innermost first. An account or list that is missing starts as an
                // empty map and is created this way.
                QVariantMap entry = values.value(account).toMap();
                QVariantMap user = entry.value(ApplicationPreferences::kUserSpecifiedExclusion).toMap();
                // An excluded value of false is stored as an entry, not removed, so the path
                // remains in the user's list as unchecked.
                user.insert(path, excluded);
                entry.insert(ApplicationPreferences::kUserSpecifiedExclusion, user);
                values.insert(account, entry);
                return true;
            },
            DictionaryFile::Damaged::Refuse, error);
}

bool ExclusionRules::shouldExcludeHiddenFile(const QString& path) const {
    return mLists.excludeHidden && BackupExclusions::isHidden(path);
}

bool ExclusionRules::shouldExcludeDefaultFile(const QString& path) const {
    return BackupExclusions::isDefaultExcluded(path, mDefaultsForRun, mLists.mountRoots);
}

bool ExclusionRules::shouldExcludeUserFile(const QString& path) const {
    // The partial names count as user rules here, so they also stop a size walk through
    // shouldBreakSizeCalculationFor().
    return BackupExclusions::matchesPartialPattern(path, mPartialPatterns) ||
           BackupExclusions::isInUserExclusion(path, mUserDict);
}

bool ExclusionRules::shouldExclude(const QString& path) const {
    return shouldExcludeUserFile(path) || shouldExcludeHiddenFile(path);
}

bool ExclusionRules::isLeftOutOfRuns(const QString& path) const {
    return shouldExclude(path) || shouldExcludeDefaultFile(path);
}

bool ExclusionRules::shouldBreakSizeCalculationFor(const QString& root, const QStringList& selected) const {
    // Hidden items and defaults are not asked about: a hidden folder the user selected as a root
    // is still measured.
    return shouldExcludeUserFile(root) || !selected.contains(root);
}

bool ExclusionRules::hasRootStarInExcludeList() const {
    // A partial name counts by its key whatever its value, whereas the user rules below come from
    // the filtered map: "*" stored as false counts here but not there.
    for (const char* key : {"/", "*", "*.*"})
        if (mLists.partialNames.contains(QLatin1String(key)))
            return true;
    return mUserDict.contains(QStringLiteral("/")) || mUserDict.contains(QStringLiteral("*"));
}
