#pragma once

#include "UserDefaults.h"

#include <QStringList>

// The search's two user defaults, under the keys the other programs of the account know:
// "RecentSearchedItems", the patterns in the order of their first use without a length limit,
// and "ShouldIgnoreCaseInSearchKey", whether an Orka search ignores case (stored as true the
// first time the panel asks and finds none).
class SearchDefaults {
public:
    static inline const QString kRecentSearchedItems = QStringLiteral("RecentSearchedItems");
    static inline const QString kShouldIgnoreCase = QStringLiteral("ShouldIgnoreCaseInSearchKey");

    explicit SearchDefaults(const UserDefaults& defaults) : mDefaults(defaults) {}

    QStringList recentSearches() const;
    // Appends the pattern when the list does not hold it yet.
    void remember(const QString& pattern) const;
    void clearRecent() const;

    // The stored choice, false when none is stored ...
    bool ignoreCase() const;
    // ... and the same, storing true first when none is, as the panel does when it opens.
    bool ignoreCaseOrStoreDefault() const;
    void setIgnoreCase(bool ignore) const;

private:
    UserDefaults mDefaults;
};
