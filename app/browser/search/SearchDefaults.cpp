/*
 * Reads and writes the two search settings straight through UserDefaults; nothing is cached here,
 * so each getter asks the store again.
 */
#include "SearchDefaults.h"

QStringList SearchDefaults::recentSearches() const {
    return mDefaults.objectForKey(kRecentSearchedItems).toStringList();
}

void SearchDefaults::remember(const QString& pattern) const {
    // The callback returns whether it altered the values. A pattern already in the list keeps its
    // old place and yields false.
    mDefaults.change([&](QVariantMap& values) {
        QStringList recent = values.value(kRecentSearchedItems).toStringList();
        if (recent.contains(pattern))
            return false;
        recent << pattern;
        values.insert(kRecentSearchedItems, recent);
        return true;
    });
}

void SearchDefaults::clearRecent() const {
    mDefaults.change([](QVariantMap& values) { return values.remove(kRecentSearchedItems) > 0; });
}

bool SearchDefaults::ignoreCase() const {
    return mDefaults.objectForKey(kShouldIgnoreCase).toBool();
}

bool SearchDefaults::ignoreCaseOrStoreDefault() const {
    const QVariant stored = mDefaults.objectForKey(kShouldIgnoreCase);
    // A stored false is valid and is returned as it is; just a missing value leads to the write.
    if (stored.isValid())
        return stored.toBool();
    setIgnoreCase(true);
    return true;
}

void SearchDefaults::setIgnoreCase(bool ignore) const {
    mDefaults.setObject(ignore, kShouldIgnoreCase);
}
