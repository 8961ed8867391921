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
    applyApplicationFile(shown);
    applySchedules(shown);
    applyLastLoginDetails();
    applyDaemonFile(shown);
    if (mAccount.isOrka)
        applyProtection(shown);
    applyLoginItem(shown);
    const bool hiddenChanged =
        shown.global.value(AP::kShowHiddenFiles) != mLoaded.global.value(AP::kShowHiddenFiles);
    const bool snapshotsChanged = shown.global.value(UserDefaults::kShowSnapshots) !=
                                  mLoaded.global.value(UserDefaults::kShowSnapshots);
    if (hiddenChanged)
        emit hiddenFilesChanged(snapshotsChanged);
    if (snapshotsChanged && !mAccount.isOrka)
        emit this->snapshotsChanged();
    if (shown.multipleMacOptionChanged)
        applyMultipleMac(shown);
    mLoaded = shown;
    mLoaded.multipleMacOptionChanged = false;
}

// The top-level keys and the account user's dictionary in one change, so the exclusion lists
// compared for the notification are the ones replaced.
void PreferenceController::applyApplicationFile(const PreferenceValues& shown) {
    const PreferenceValues window = withThrottleCopy(shown);
    const PreferenceValues loaded = withThrottleCopy(mLoaded);
    const bool rewriteAll = mLoaded.applicationFileDamaged;
    const QList<PreferenceKey> userKeys = PreferenceKeys::userKeys(BackupExclusions::defaultExclusionList());
    std::optional<QVariantMap> modified;
    const bool stored =
        DictionaryFile(mAccount.applicationFile)
            .change(
                [&](QVariantMap& values) {
                    const QVariantMap oldUser = userEntry(values, mAccount.user);
                    const QVariant oldHidden = values.value(AP::kExcludeHiddenFiles, true);
                    bool changed = PreferenceKeys::store(values, window.global, loaded.global,
                                                         PreferenceKeys::globalKeys(), rewriteAll);
                    QVariantMap user = oldUser;
                    const bool userChanged =
                        PreferenceKeys::store(user, window.user, loaded.user, userKeys, rewriteAll);
                    if (userChanged || values.value(mAccount.user).typeId() != QMetaType::QVariantMap)
                        values.insert(mAccount.user, user);
                    if (user != oldUser || values.value(AP::kExcludeHiddenFiles, true) != oldHidden)
                        modified = Extention::modifiedEntriesInDictionary(
                            mergedExclusions(oldUser), user.value(AP::kUserSpecifiedExclusion).toMap());
                    return changed || userChanged;
                },
                rewriteAll ? Damaged::StartAfresh : Damaged::Refuse);
    traceUnless(stored, "the application preferences were not stored");
    if (stored && modified)
        emit preferenceDidChange(*modified);
}

// Every job takes the two switches; the archive is written only when a job changes.
void PreferenceController::applySchedules(const PreferenceValues& shown) const {
    const bool notify = shown.global.value(AP::kDesktopNotification).toBool();
    const bool missed = shown.global.value(AP::kStartMissedScheduleBackup).toBool();
    QString error;
    SchedulesArchive::update(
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
        &error);
    traceUnless(error.isEmpty(), "the jobs' switches were not stored: " + error);
}

// The window changes none of its keys: it is rewritten as it is, which makes a missing one an
// empty dictionary, under its lock so that a login writing it at the same time loses nothing.
void PreferenceController::applyLastLoginDetails() const {
    const QString path = mAccount.lastLoginFile;
    if (path.isEmpty())
        return;
    traceUnless(DictionaryFile(path).change([&](QVariantMap&) { return !QFileInfo::exists(path); }),
                "the last login's details were not stored");
}

// A file missing now is made empty and gets no values: the login's write fills it. A file that
// could not be read when the window opened is started afresh with what the window shows.
void PreferenceController::applyDaemonFile(const PreferenceValues& shown) const {
    const QString path = mAccount.daemonFile;
    const bool rewriteAll = mLoaded.daemonFileDamaged;
    QVariantMap window = shown.daemon;
    // The rate for the machine in use is the auto-pause slider's only while auto-pause is on.
    if (!window.value(DaemonPreferences::kEnableBandwidthThrottle).toBool())
        window.insert(DaemonPreferences::kBandwidthThrottleWhileInUse,
                      mLoaded.daemon.value(DaemonPreferences::kBandwidthThrottleWhileInUse));
    const bool stored = DictionaryFile(path).change(
        [&](QVariantMap& values) {
            if (!rewriteAll && !QFileInfo::exists(path))
                return true;
            return PreferenceKeys::store(values, window, mLoaded.daemon, PreferenceKeys::daemonKeys(),
                                         rewriteAll);
        },
        rewriteAll ? Damaged::StartAfresh : Damaged::Refuse);
    traceUnless(stored, "the daemon preferences were not stored");
}

// Switching off keeps the chosen frequency for the next time.
void PreferenceController::applyProtection(const PreferenceValues& shown) {
    if (shown.continuousProtection == mLoaded.continuousProtection &&
        shown.protectionFrequency == mLoaded.protectionFrequency)
        return;
    const bool stored =
        DictionaryFile(mAccount.protectionFile)
            .change(
                [&](QVariantMap& values) {
                    values.insert(CDPSettings::kEnabled, shown.continuousProtection ? "1" : "0");
                    if (shown.continuousProtection)
                        values.insert(CDPSettings::kFrequency, shown.protectionFrequency);
                    values.insert(CDPSettings::kUsername, mAccount.user);
                    return true;
                },
                Damaged::StartAfresh);
    traceUnless(stored, "the continuous-protection settings were not stored");
    if (stored)
        emit protectionChanged(shown.continuousProtection);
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

void PreferenceController::applyMultipleMac(const PreferenceValues& shown) {
    const MultipleMacState state(mAccount.multipleMacFile);
    if (shown.multipleMacBackup) {
        if (!shown.multipleMacTypedName.isEmpty())
            traceUnless(state.setUserEnteredFolderName(mAccount.user, shown.multipleMacTypedName),
                        "the typed folder name was not stored");
        if (!shown.multipleMacFolder.isEmpty())
            traceUnless(state.setEnabled(mAccount.user, shown.multipleMacFolder, Damaged::StartAfresh),
                        "the multiple-computer state was not stored");
        emit multipleMacChanged();
        return;
    }
    traceUnless(state.setDisabled(mAccount.user, Damaged::StartAfresh),
                "the multiple-computer state was not stored");
    emit multipleMacChanged();
}
