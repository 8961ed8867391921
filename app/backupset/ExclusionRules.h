#pragma once

#include "LockAttempt.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The exclusion rules of the application's backup-set tree and size calculations: the account's
// lists from the application's preferences, taken as the daemon's scheduled runs take them (the
// default list with the system's own on top, folder rules by whole path components, partial
// names as case-insensitive wildcards, hidden items), so that the tree and the sizes leave out
// what the runs leave out. The tests only read; a change of the lists makes a new object, which
// the main thread hands to the size workers as a copy.
class ExclusionRules {
public:
    struct Lists {
        QVariantMap defaults;
        // Every stored entry, also the false ones: the tree shows them.
        QVariantMap user;
        QVariantMap partialNames;
        bool excludeHidden = true;
        QStringList mountRoots;
    };

    ExclusionRules() = default;
    explicit ExclusionRules(const Lists& lists);
    // The account's lists as stored in the preferences at the path; the mount roots of this machine.
    static ExclusionRules fromPreferences(const QString& preferencesPath, const QString& account);
    // Stores the user's choice for one path in the account's "User specified Exclusion", without
    // waiting for the preferences' lock: Busy while another program holds it.
    static LockAttempt storeUserExclusion(const QString& preferencesPath, const QString& account,
                                          const QString& path, bool excluded, QString* error = nullptr);

    bool shouldExcludeHiddenFile(const QString& path) const;
    bool shouldExcludeDefaultFile(const QString& path) const;
    bool shouldExcludeUserFile(const QString& path) const;
    // What the tree and the size calculators leave out: user exclusions and hidden items.
    bool shouldExclude(const QString& path) const;
    // What a scheduled run leaves out: shouldExclude() or a default exclusion.
    bool isLeftOutOfRuns(const QString& path) const;
    // A size walk of the root stops: the root is excluded now or no longer one of the selected.
    bool shouldBreakSizeCalculationFor(const QString& root, const QStringList& selected) const;
    // Everything is excluded: a partial name "/", "*" or "*.*", or a true user rule "/" or "*".
    bool hasRootStarInExcludeList() const;
    // The stored user rules, false ones too, for the tree's display.
    const QVariantMap& localviewExcludeList() const { return mLists.user; }
    // The true user rules, as the runs take them.
    const QVariantMap& userDict() const { return mUserDict; }
    // The account's stored default list, without the system's own entries.
    const QVariantMap& storedDefaults() const { return mLists.defaults; }

private:
    Lists mLists;
    QVariantMap mDefaultsForRun;
    QVariantMap mUserDict;
    QStringList mPartialPatterns;
};
