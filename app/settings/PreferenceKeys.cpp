/*
 * Describes each preference key by a fallback and a test, and moves values between stored
 * dictionaries and the window through those descriptions. shown() builds a full set for display,
 * and store() later takes that set as loaded, beside the edited one, to decide what goes back.
 * Both walk only the listed keys, so other entries in a dictionary never reach the window and are
 * never overwritten.
 */
#include "PreferenceKeys.h"

#include "ApplicationPreferences.h"
#include "DaemonPreferences.h"
#include "UserDefaults.h"

#include <QDateTime>

namespace {

using AP = ApplicationPreferences;

bool isInteger(const QVariant& value) {
    const int type = value.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong ||
           type == QMetaType::UInt;
}

// The type is tested first because toLongLong() also converts other types: true would pass as 1
// and the text "7" as 7. Both ends count, so 1 and 30 pass while 0 and 31 fail.
bool isFailDays(const QVariant& value) {
    return isInteger(value) && value.toLongLong() >= 1 && value.toLongLong() <= 30;
}

// Whole numbers count too, and there is no upper limit.
bool isWidth(const QVariant& value) {
    return (value.typeId() == QMetaType::Double || isInteger(value)) && value.toDouble() >= 0;
}

bool isDate(const QVariant& value) {
    return value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid();
}

// An empty dictionary passes. One entry that is no boolean fails the whole dictionary, and shown()
// then replaces all of it by the fallback.
bool isSwitchDictionary(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap entries = value.toMap();
    return std::all_of(entries.cbegin(), entries.cend(), PreferenceKeys::isBoolean);
}

bool isDictionary(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantMap;
}

QVariantMap allOn(const QStringList& paths) {
    QVariantMap map;
    for (const QString& path : paths)
        map.insert(path, true);
    return map;
}

} // namespace

bool PreferenceKeys::isBoolean(const QVariant& value) {
    return value.typeId() == QMetaType::Bool;
}

bool PreferenceKeys::isThrottle(const QVariant& value) {
    return isInteger(value) && value.toLongLong() >= 1 && value.toLongLong() <= 100;
}

QList<PreferenceKey> PreferenceKeys::globalKeys() {
    return {
        {AP::kDesktopNotification, true, isBoolean},
        {AP::kSleepWakeupMode, true, isBoolean},
        {AP::kStartMissedScheduleBackup, true, isBoolean},
        {AP::kShowHiddenFiles, true, isBoolean},
        {AP::kPowerAfterScheduledJob, false, isBoolean},
        {UserDefaults::kShowSnapshots, false, isBoolean},
        {AP::kConnectAfterReboot, false, isBoolean},
        {AP::kExcludeHiddenFiles, true, isBoolean},
        {AP::kPrefWindowWidth, 500.0, isWidth},
        {AP::kBandwidthThrottle, qint64(100), isThrottle},
    };
}

// The cut-off time has no default: its invalid fallback means no date, and store() skips it.
QList<PreferenceKey> PreferenceKeys::userKeys(const QStringList& defaultExclusions) {
    return {
        {AP::kEnableCutoffTime, false, isBoolean},
        {AP::kCutoffTime, QVariant(), isDate},
        {AP::kAutomaticSync, false, isBoolean},
        {AP::kBackupFailTextFieldValue, qint64(7), isFailDays},
        {AP::kDefaultExclusion, allOn(defaultExclusions), isSwitchDictionary},
        {AP::kUserSpecifiedExclusion, QVariantMap(), isSwitchDictionary},
        {AP::kPartialFileExclusion, QVariantMap(), isDictionary},
    };
}

QList<PreferenceKey> PreferenceKeys::daemonKeys() {
    using DP = DaemonPreferences;
    return {
        {DP::kEnableBandwidthThrottle, false, isBoolean},
        {DP::kBandwidthThrottleOtherwise, qint64(100), isThrottle},
        {DP::kBandwidthThrottleWhileInUse, qint64(25), isThrottle},
        {DP::kShowProgressForScheduledJob, true, isBoolean},
    };
}

// The result holds every listed key. Names are appended to wrong without clearing it, so one list
// can gather several calls; an absent key is not reported.
QVariantMap PreferenceKeys::shown(const QVariantMap& stored, const QList<PreferenceKey>& keys,
                                  QStringList* wrong) {
    QVariantMap values;
    for (const PreferenceKey& key : keys) {
        const auto found = stored.constFind(key.key);
        if (found == stored.cend()) {
            values.insert(key.key, key.fallback);
        } else if (key.isValid(*found)) {
            values.insert(key.key, *found);
        } else {
            values.insert(key.key, key.fallback);
            if (wrong)
                wrong->append(key.key);
        }
    }
    return values;
}

bool PreferenceKeys::store(QVariantMap& stored, const QVariantMap& shown, const QVariantMap& loaded,
                           const QList<PreferenceKey>& keys, bool rewriteAll) {
    bool changed = false;
    for (const PreferenceKey& key : keys) {
        const QVariant value = shown.value(key.key);
        const auto found = stored.constFind(key.key);
        const bool wrongNow = found != stored.cend() && !key.isValid(*found);
        // The comparison is with the loaded value, not the stored one. With 100 loaded and shown,
        // a 50 written meanwhile by another program stays; a stored 250 fails isThrottle, so
        // wrongNow lets 100 replace it.
        if (!rewriteAll && !wrongNow && value == loaded.value(key.key))
            continue;
        // A value the window never had (an absent date) is not written as one.
        if (!value.isValid() || (found != stored.cend() && *found == value))
            continue;
        stored.insert(key.key, value);
        changed = true;
    }
    return changed;
}
