/*
 * Fills in missing defaults at login, stores the show-progress choice by itself and tracks whether
 * the snapshot switch may be used. The login step changes its files directly and needs no
 * controller object, whereas the show-progress change goes through the queue that apply also uses,
 * so its result arrives by callback. The destructor finishes whatever is still queued.
 */
#include "PreferenceController.h"

#include "ApplicationPreferences.h"
#include "BackupExclusions.h"
#include "DaemonPreferences.h"
#include "DictionaryFile.h"
#include "PreferenceKeys.h"
#include "TraceSink.h"

#include <QFileInfo>

namespace {

using AP = ApplicationPreferences;

// The global defaults a first login stores, in the order they are stored.
const QList<std::pair<QString, QVariant>>& globalDefaults() {
    static const QList<std::pair<QString, QVariant>> defaults = {
        {AP::kSleepWakeupMode, true},          {AP::kDesktopNotification, true},
        {AP::kShowHiddenFiles, false},         {AP::kPrefWindowWidth, 500.0},
        {AP::kExcludeHiddenFiles, true},       {AP::kStartMissedScheduleBackup, true},
        {AP::kShouldIgnoreCaseInSearch, true},
    };
    return defaults;
}

// The first daemon preference file takes the throttle from where older versions kept it.
void createDaemonFile(const QString& path, const QVariant& olderThrottle) {
    // A rate that isThrottle accepts is carried over as an integer; anything else, a missing one
    // included, becomes 100.
    const qint64 throttle = PreferenceKeys::isThrottle(olderThrottle) ? olderThrottle.toLongLong() : 100;
    DictionaryFile(path).change([&](QVariantMap& values) {
        // Tested inside the change and not before it, so a file that has appeared in the meantime
        // keeps its values.
        if (QFileInfo::exists(path))
            return false;
        values = {{DaemonPreferences::kEnableBandwidthThrottle, false},
                  {DaemonPreferences::kBandwidthThrottleOtherwise, throttle},
                  {DaemonPreferences::kBandwidthThrottleWhileInUse, qint64(25)}};
        return true;
    });
}

} // namespace

PreferenceController::PreferenceController(const PreferenceAccount& account, QObject* parent)
    : QObject(parent), mAccount(account) {}

PreferenceController::~PreferenceController() {
    // Must run while the members still exist: the queued callbacks use this controller and emit
    // its signals.
    mFileChanges.finishNow();
}

void PreferenceController::fetchPreferenceValuesFromFile(const PreferenceAccount& account) {
    const DictionaryFile application(account.applicationFile);
    createDaemonFile(account.daemonFile, application.read().value(AP::kOlderBandwidthThrottle));
    application.change([&account](QVariantMap& values) {
        bool changed = false;
        for (const auto& [key, value] : globalDefaults()) {
            // Tests for the key, not its value, so a switch the user has turned off stays off.
            if (!values.contains(key)) {
                values.insert(key, value);
                changed = true;
            }
        }
        const QVariant stored = values.value(account.user);
        // An entry that is not a dictionary counts as empty and is replaced once the default list
        // is added below.
        QVariantMap user = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
        // A list already stored is kept even when it is empty; the defaults go in only when the
        // key is absent.
        if (!user.contains(AP::kDefaultExclusion)) {
            QVariantMap defaults;
            for (const QString& path : BackupExclusions::defaultExclusionList())
                defaults.insert(path, true);
            user.insert(AP::kDefaultExclusion, defaults);
            values.insert(account.user, user);
            changed = true;
        }
        return changed;
    });
}

void PreferenceController::saveShowProgressPreference(bool show, std::function<void(bool stored)> then) {
    changeFile(
        mAccount.daemonFile, QStringLiteral("the show-progress choice was not stored:"),
        [file = mAccount.daemonFile, show](QString* error) {
            // Refuse keeps this single switch from replacing a damaged daemon file.
            return DictionaryFile(file).tryChange(
                [show](QVariantMap& values) {
                    // A missing key gives an invalid variant, which differs from false, so a first
                    // choice of off is still written.
                    if (values.value(DaemonPreferences::kShowProgressForScheduledJob) == QVariant(show))
                        return false;
                    values.insert(DaemonPreferences::kShowProgressForScheduledJob, show);
                    return true;
                },
                DictionaryFile::Damaged::Refuse, error);
        },
        std::move(then), QStringLiteral("The progress choice for scheduled backups was not saved"));
}

void PreferenceController::setSnapshotSwitchEnabled(bool enabled) {
    // Repeating the current state emits nothing; otherwise the member is set before the signal, so
    // a slot that asks the controller gets the new state.
    if (enabled == mSnapshotSwitchEnabled)
        return;
    mSnapshotSwitchEnabled = enabled;
    emit snapshotSwitchEnabledChanged(enabled);
}
