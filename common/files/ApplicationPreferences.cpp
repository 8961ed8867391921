/*
 * Turns the stored preference dictionary into typed answers. A reading gives a Settings that holds
 * the whole map, and asking that for a user gives a UserSettings over the nested map of that name.
 * Neither goes back to the file, so a later change shows only in a new reading.
 */
#include "ApplicationPreferences.h"

#include "PreferenceFile.h"

QVariantMap ApplicationPreferences::UserSettings::userSpecifiedExclusions() const {
    return mValues.value(kUserSpecifiedExclusion).toMap();
}

QVariantMap ApplicationPreferences::UserSettings::defaultExclusions() const {
    return mValues.value(kDefaultExclusion).toMap();
}

QVariantMap ApplicationPreferences::UserSettings::partialFileExclusions() const {
    return mValues.value(kPartialFileExclusion).toMap();
}

bool ApplicationPreferences::UserSettings::isAutomaticSyncEnabled() const {
    return mValues.value(kAutomaticSync).toBool();
}

// Text that is no number also gives 0, just as a missing key does.
int ApplicationPreferences::UserSettings::backupFailDays() const {
    return mValues.value(kBackupFailTextFieldValue).toInt();
}

bool ApplicationPreferences::UserSettings::isCutoffEnabled() const {
    return mValues.value(kEnableCutoffTime).toBool();
}

QDateTime ApplicationPreferences::UserSettings::cutoffTime() const {
    return mValues.value(kCutoffTime).toDateTime();
}

// An unknown name gives an empty entry and no error: no exclusions, automatic sync and cut-off
// off, 0 days.
ApplicationPreferences::UserSettings ApplicationPreferences::Settings::user(const QString& name) const {
    return UserSettings(mValues.value(name).toMap());
}

bool ApplicationPreferences::Settings::excludesHiddenFiles() const {
    return choice(kExcludeHiddenFiles).value_or(true);
}

std::optional<bool> ApplicationPreferences::Settings::desktopNotification() const {
    return choice(kDesktopNotification);
}

std::optional<bool> ApplicationPreferences::Settings::sleepWakeupMode() const {
    return choice(kSleepWakeupMode);
}

bool ApplicationPreferences::Settings::powerAfterScheduledJob() const {
    return choice(kPowerAfterScheduledJob).value_or(false);
}

// Keeps "never stored" apart from a stored false, so that each caller picks its own default:
// hidden files are excluded when the key is missing, the power setting is off, and the other two
// pass the absence on.
std::optional<bool> ApplicationPreferences::Settings::choice(const QString& key) const {
    if (!mValues.contains(key))
        return std::nullopt;
    return mValues.value(key).toBool();
}

ApplicationPreferences::ApplicationPreferences(const QString& path) : mPath(path) {}

std::optional<ApplicationPreferences::Settings> ApplicationPreferences::read() const {
    const std::optional<QVariantMap> values = PreferenceFile::read(mPath);
    if (!values)
        return std::nullopt;
    return Settings(*values);
}

ApplicationPreferences::Settings ApplicationPreferences::readOrDefaults() const {
    return Settings(PreferenceFile::look(mPath));
}
