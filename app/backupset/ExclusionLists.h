#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The exclusions the main window works with, rebuilt from the user's dictionary in the application
// preferences whenever the preferences change: the backup set and its sizes leave out what these
// name, and the local browser marks the user's list, unchecked entries included.
struct ExclusionLists {
    // The user's list without its unchecked entries.
    QVariantMap userSpecified;
    // The user's list as stored, for the local browser.
    QVariantMap browserExclusions;
    QVariantMap defaults;
    QVariantMap partialNames;
    // The partial names made into patterns once.
    QStringList partialPatterns;
    bool excludeHiddenFiles = true;

    static ExclusionLists fromPreferences(const QVariantMap& applicationPreferences, const QString& user);
    // The entries of the user's list whose switch differs from the default list with the user's
    // list over it: what the login tells the main window it must apply.
    static QVariantMap changedUserEntries(const QVariantMap& applicationPreferences, const QString& user);
};
