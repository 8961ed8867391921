/*
 * Derives the main window's exclusion lists from one user's stored preferences. fromPreferences()
 * keeps the user's list in two forms, as stored and filtered, and changedUserEntries() compares
 * that list with a merged one.
 */
#include "ExclusionLists.h"

#include "ApplicationPreferences.h"
#include "Extention.h"
#include "TSRegExpMatcher.h"

ExclusionLists ExclusionLists::fromPreferences(const QVariantMap& applicationPreferences,
                                               const QString& user) {
    const ApplicationPreferences::Settings settings(applicationPreferences);
    const ApplicationPreferences::UserSettings userSettings = settings.user(user);
    ExclusionLists lists;
    lists.browserExclusions = userSettings.userSpecifiedExclusions();
    lists.userSpecified = lists.browserExclusions;
    // The filter changes the map in place, so it works on the copy and browserExclusions keeps the
    // unchecked entries.
    Extention::filterUnselectedEntries(lists.userSpecified);
    lists.defaults = userSettings.defaultExclusions();
    lists.partialNames = userSettings.partialFileExclusions();
    // The keys are the names; the values of the entries are not looked at here.
    for (auto entry = lists.partialNames.cbegin(); entry != lists.partialNames.cend(); ++entry)
        lists.partialPatterns << TSRegExpMatcher::escapedPattern(entry.key());
    lists.excludeHiddenFiles = settings.excludesHiddenFiles();
    return lists;
}

QVariantMap ExclusionLists::changedUserEntries(const QVariantMap& applicationPreferences,
                                               const QString& user) {
    const ApplicationPreferences::UserSettings userSettings =
        ApplicationPreferences::Settings(applicationPreferences).user(user);
    QVariantMap merged = userSettings.defaultExclusions();
    // Inserting a map replaces equal keys, so the user's value wins where both lists name a path.
    merged.insert(userSettings.userSpecifiedExclusions());
    return Extention::modifiedEntriesInDictionary(merged, userSettings.userSpecifiedExclusions());
}
