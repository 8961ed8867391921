#include "PreferenceController.h"

#include "ApplicationPreferences.h"
#include "BackupExclusions.h"
#include "CDPSettings.h"
#include "DaemonPreferences.h"
#include "DictionaryFile.h"
#include "Extention.h"
#include "LoginItemRegistry.h"
#include "MultipleMacState.h"
#include "PreferenceKeys.h"
#include "SchedulesArchive.h"
#include "TraceSink.h"
#include "UserDefaults.h"

#include <QFileInfo>

#include <memory>
#include <optional>

namespace {

using AP = ApplicationPreferences;
using Damaged = DictionaryFile::Damaged;

// The application keeps a copy of the daemon's throttle; it follows the throttle field.
PreferenceValues withThrottleCopy(PreferenceValues values) {
    values.global.insert(AP::kBandwidthThrottle,
                         values.daemon.value(DaemonPreferences::kBandwidthThrottleOtherwise));
    return values;
}

QVariantMap userEntry(const QVariantMap& stored, const QString& user) {
    const QVariant entry = stored.value(user);
    return entry.typeId() == QMetaType::QVariantMap ? entry.toMap() : QVariantMap();
}

// The stored default list with the user's list over it, as the exclusion rules merge them.
QVariantMap mergedExclusions(const QVariantMap& user) {
    QVariantMap merged = user.value(AP::kDefaultExclusion).toMap();
    merged.insert(user.value(AP::kUserSpecifiedExclusion).toMap());
    return merged;
}

void traceUnless(bool done, const QString& what) {
    if (!done)
        TraceSink::trace("Preferences: " + what);
}

} // namespace

void PreferenceController::applyPreferences(const PreferenceValues& shown) {
    const PreferenceValues loaded = mLoaded;
    mLoaded = shown;
    mLoaded.multipleMacOptionChanged = false;
    applyApplicationFile(shown, loaded);
    applySchedules(shown);
    applyLastLoginDetails();
    applyDaemonFile(shown, loaded);
    if (mAccount.isOrka)
        applyProtection(shown, loaded);
    applyLoginItem(shown);
    const bool hiddenChanged =
        shown.global.value(AP::kShowHiddenFiles) != loaded.global.value(AP::kShowHiddenFiles);
    const bool snapshotsChanged =
        shown.global.value(UserDefaults::kShowSnapshots) != loaded.global.value(UserDefaults::kShowSnapshots);
    // What follows the switches comes once the application file holds them.
    changeFile(
        mAccount.applicationFile, QString(), [](QString*) { return LockAttempt::Done; },
        [this, hiddenChanged, snapshotsChanged](bool) {
            if (hiddenChanged)
                emit hiddenFilesChanged(snapshotsChanged);
            if (snapshotsChanged && !mAccount.isOrka)
                emit this->snapshotsChanged();
        });
    if (shown.multipleMacOptionChanged)
        applyMultipleMac(shown);
}

void PreferenceController::changeFile(const QString& file, const QString& what, SharedFileChange::Try attempt,
                                      std::function<void(bool stored)> then, const QString& notDone) {
    mFileChanges.enqueue(std::move(attempt),
                         [this, file, what, then, notDone](LockAttempt outcome, const QString& error) {
                             if (outcome == LockAttempt::Busy)
                                 emit fileBusy(SharedFileChange::busyNotice(notDone, file));
                             traceUnless(outcome == LockAttempt::Done, what + " " + error);
                             if (then)
                                 then(outcome == LockAttempt::Done);
                         });
}

// The top-level keys and the account user's dictionary in one change, so the exclusion lists
// compared for the notification are the ones replaced.
void PreferenceController::applyApplicationFile(const PreferenceValues& shown,
                                                const PreferenceValues& loaded) {
    const PreferenceValues window = withThrottleCopy(shown);
    const PreferenceValues before = withThrottleCopy(loaded);
    const bool rewriteAll = loaded.applicationFileDamaged;
    const QString user = mAccount.user;
    auto modified = std::make_shared<std::optional<QVariantMap>>();
    changeFile(
        mAccount.applicationFile, QStringLiteral("the application preferences were not stored:"),
        [file = mAccount.applicationFile, window, before, rewriteAll, user, modified](QString* error) {
            const QList<PreferenceKey> userKeys =
                PreferenceKeys::userKeys(BackupExclusions::defaultExclusionList());
            return DictionaryFile(file).tryChange(
                [&](QVariantMap& values) {
                    const QVariantMap oldUser = userEntry(values, user);
                    const QVariant oldHidden = values.value(AP::kExcludeHiddenFiles, true);
                    const bool changed = PreferenceKeys::store(values, window.global, before.global,
                                                               PreferenceKeys::globalKeys(), rewriteAll);
                    QVariantMap entry = oldUser;
                    const bool userChanged =
                        PreferenceKeys::store(entry, window.user, before.user, userKeys, rewriteAll);
                    if (userChanged || values.value(user).typeId() != QMetaType::QVariantMap)
                        values.insert(user, entry);
                    if (entry != oldUser || values.value(AP::kExcludeHiddenFiles, true) != oldHidden)
                        *modified = Extention::modifiedEntriesInDictionary(
                            mergedExclusions(oldUser), entry.value(AP::kUserSpecifiedExclusion).toMap());
                    return changed || userChanged;
                },
                rewriteAll ? Damaged::StartAfresh : Damaged::Refuse, error);
        },
        [this, modified](bool stored) {
            if (stored && *modified)
                emit preferenceDidChange(**modified);
        });
}

// Every job takes the two switches; the archive is written only when a job changes.
void PreferenceController::applySchedules(const PreferenceValues& shown) {
    const bool notify = shown.global.value(AP::kDesktopNotification).toBool();
    const bool missed = shown.global.value(AP::kStartMissedScheduleBackup).toBool();
    changeFile(SchedulesArchive::path(), QStringLiteral("the jobs' switches were not stored:"),
               [notify, missed](QString* error) {
                   return SchedulesArchive::tryUpdate(
                       [&](QList<NorvaneScheduleItem>& items) {
                           bool changed = false;
                           for (NorvaneScheduleItem& item : items) {
                               if (item.displayDesktopNotification() == notify &&
                                   item.shouldStartMissedScheduleBackup() == missed)
                                   continue;
                               item.setDisplayDesktopNotification(notify);
                               item.setShouldStartMissedScheduleBackup(missed);
                               changed = true;
                           }
                           return changed;
                       },
                       error);
               });
}

// The window changes none of its keys: it is rewritten as it is, which makes a missing one an
// empty dictionary, under its lock so that a login writing it at the same time loses nothing.
void PreferenceController::applyLastLoginDetails() {
    const QString path = mAccount.lastLoginFile;
    if (path.isEmpty())
        return;
    changeFile(path, QStringLiteral("the last login's details were not stored:"), [path](QString* error) {
        return DictionaryFile(path).tryChange([&](QVariantMap&) { return !QFileInfo::exists(path); },
                                              Damaged::Refuse, error);
    });
}

// A file missing now is made empty and gets no values: the login's write fills it. A file that
// could not be read when the window opened is started afresh with what the window shows.
void PreferenceController::applyDaemonFile(const PreferenceValues& shown, const PreferenceValues& loaded) {
    const QString path = mAccount.daemonFile;
    const bool rewriteAll = loaded.daemonFileDamaged;
    QVariantMap window = shown.daemon;
    // The rate for the machine in use is the auto-pause slider's only while auto-pause is on.
    if (!window.value(DaemonPreferences::kEnableBandwidthThrottle).toBool())
        window.insert(DaemonPreferences::kBandwidthThrottleWhileInUse,
                      loaded.daemon.value(DaemonPreferences::kBandwidthThrottleWhileInUse));
    changeFile(path, QStringLiteral("the daemon preferences were not stored:"),
               [path, rewriteAll, window, before = loaded.daemon](QString* error) {
                   return DictionaryFile(path).tryChange(
                       [&](QVariantMap& values) {
                           if (!rewriteAll && !QFileInfo::exists(path))
                               return true;
                           return PreferenceKeys::store(values, window, before, PreferenceKeys::daemonKeys(),
                                                        rewriteAll);
                       },
                       rewriteAll ? Damaged::StartAfresh : Damaged::Refuse, error);
               });
}

// Switching off keeps the chosen frequency for the next time.
void PreferenceController::applyProtection(const PreferenceValues& shown, const PreferenceValues& loaded) {
    if (shown.continuousProtection == loaded.continuousProtection &&
        shown.protectionFrequency == loaded.protectionFrequency)
        return;
    const bool on = shown.continuousProtection;
    changeFile(
        mAccount.protectionFile, QStringLiteral("the continuous-protection settings were not stored:"),
        [file = mAccount.protectionFile, on, frequency = shown.protectionFrequency,
         user = mAccount.user](QString* error) {
            return DictionaryFile(file).tryChange(
                [&](QVariantMap& values) {
                    values.insert(CDPSettings::kEnabled, on ? "1" : "0");
                    if (on)
                        values.insert(CDPSettings::kFrequency, frequency);
                    values.insert(CDPSettings::kUsername, user);
                    return true;
                },
                Damaged::StartAfresh, error);
        },
        [this, on](bool stored) {
            if (stored)
                emit protectionChanged(on);
        });
}

// As the application has always done, every close adds or removes the item by the switch, and
// the login clears the switch at each launch, so the item starts the application once.
void PreferenceController::applyLoginItem(const PreferenceValues& shown) const {
    if (shown.global.value(AP::kConnectAfterReboot).toBool())
        traceUnless(LoginItemRegistry::addLoginItemWithPath(mAccount.programPath, false),
                    "the login item was not added");
    else if (LoginItemRegistry::indexForLoginItemWithPath(mAccount.programPath) >= 0)
        traceUnless(LoginItemRegistry::removeLoginItemWithPath(mAccount.programPath),
                    "the login item was not removed");
}

// The main window follows the stored choice once the file holds it.
void PreferenceController::applyMultipleMac(const PreferenceValues& shown) {
    const QString file = mAccount.multipleMacFile;
    const QString user = mAccount.user;
    const auto followed = [this](bool) { emit multipleMacChanged(); };
    if (!shown.multipleMacBackup) {
        changeFile(
            file, QStringLiteral("the multiple-computer state was not stored:"),
            [file, user](QString* error) {
                return MultipleMacState(file).trySetDisabled(user, Damaged::StartAfresh, error);
            },
            followed);
        return;
    }
    if (!shown.multipleMacTypedName.isEmpty())
        changeFile(file, QStringLiteral("the typed folder name was not stored:"),
                   [file, user, typed = shown.multipleMacTypedName](QString* error) {
                       return MultipleMacState(file).trySetUserEnteredFolderName(user, typed, error);
                   });
    if (!shown.multipleMacFolder.isEmpty())
        changeFile(file, QStringLiteral("the multiple-computer state was not stored:"),
                   [file, user, folder = shown.multipleMacFolder](QString* error) {
                       return MultipleMacState(file).trySetEnabled(user, folder, Damaged::StartAfresh, error);
                   });
    changeFile(
        file, QString(), [](QString*) { return LockAttempt::Done; }, followed);
}
