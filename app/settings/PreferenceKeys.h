#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The keys of one preference file that the preferences window shows, with the value shown when a
// key is absent or holds a wrong value, and what a right value is. Loading turns what a file
// holds into what the window shows; storing writes back only what the window changed, or what
// was wrong in the file, so that the keys of other programs and the changes they made while the
// window was open are kept.
struct PreferenceKey {
    QString key;
    QVariant fallback;
    bool (*isValid)(const QVariant& value);
};

class PreferenceKeys {
public:
    // Of the application preference file, at its top level.
    static QList<PreferenceKey> globalKeys();
    // Of the account user's dictionary in the application preference file; every default
    // exclusion is on for a user who never chose.
    static QList<PreferenceKey> userKeys(const QStringList& defaultExclusions);
    // Of the daemon preference file.
    static QList<PreferenceKey> daemonKeys();

    // What the window shows of the stored values; the keys whose stored value is wrong are
    // added to wrong.
    static QVariantMap shown(const QVariantMap& stored, const QList<PreferenceKey>& keys, QStringList* wrong);
    // Writes into stored the shown value of each key that the window changed since loaded, that
    // holds a wrong value now, or, with rewriteAll, every key. True when stored changed.
    static bool store(QVariantMap& stored, const QVariantMap& shown, const QVariantMap& loaded,
                      const QList<PreferenceKey>& keys, bool rewriteAll);

    static bool isBoolean(const QVariant& value);
    static bool isThrottle(const QVariant& value);
};
