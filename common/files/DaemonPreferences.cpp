/*
 * Gives typed access to a dictionary of preferences. A reading copies the whole dictionary into a
 * Settings value, whose getters then work on that copy without touching the file again. Each
 * setter builds a small map of the keys it changes and hands it to store, which merges it into the
 * file through DictionaryFile's locked change; stored keys outside that map are kept.
 */
#include "DaemonPreferences.h"

#include "PreferenceFile.h"
#include "TSLocalizedString.h"

bool DaemonPreferences::Settings::useSSL() const {
    return mValues.value(kUseSSL).toBool();
}

std::optional<bool> DaemonPreferences::Settings::showProgressForScheduledJob() const {
    // Needed before toBool, which would turn an absent key into false and so into a choice.
    if (!mValues.contains(kShowProgressForScheduledJob))
        return std::nullopt;
    return mValues.value(kShowProgressForScheduledJob).toBool();
}

bool DaemonPreferences::Settings::isBandwidthThrottleEnabled() const {
    return mValues.value(kEnableBandwidthThrottle).toBool();
}

int DaemonPreferences::Settings::bandwidthThrottleWhileInUse() const {
    return mValues.value(kBandwidthThrottleWhileInUse).toInt();
}

int DaemonPreferences::Settings::bandwidthThrottleOtherwise() const {
    return mValues.value(kBandwidthThrottleOtherwise).toInt();
}

// With in-use rate 30 and other rate 80, throttling on gives 30 for true and 80 for false;
// throttling off gives 80 for both.
int DaemonPreferences::Settings::bandwidthThrottle(bool machineInUse) const {
    return isBandwidthThrottleEnabled() && machineInUse ? bandwidthThrottleWhileInUse()
                                                        : bandwidthThrottleOtherwise();
}

DaemonPreferences::DaemonPreferences(const QString& path) : mFile(path) {}

QString DaemonPreferences::path() {
    return TSLocalizedString(QStringLiteral("DeamonPreferencePath"));
}

std::optional<DaemonPreferences::Settings> DaemonPreferences::read() const {
    const std::optional<QVariantMap> values = PreferenceFile::read(mFile.path());
    if (!values)
        return std::nullopt;
    return Settings(*values);
}

bool DaemonPreferences::setUseSSL(bool on) const {
    return store({{kUseSSL, on}});
}

bool DaemonPreferences::setShowProgressForScheduledJob(bool show) const {
    return store({{kShowProgressForScheduledJob, show}});
}

bool DaemonPreferences::setBandwidthThrottle(bool whileInUse, int rate) const {
    return store({{whileInUse ? kBandwidthThrottleWhileInUse : kBandwidthThrottleOtherwise, rate}});
}

// Both keys go through one store call, so no reader finds the new switch beside the old rate.
// Disabling with 100 writes the other rate and leaves the in-use rate stored.
bool DaemonPreferences::setBandwidthThrottleEnabled(bool enabled, int rate) const {
    return store({{kEnableBandwidthThrottle, enabled},
                  {enabled ? kBandwidthThrottleWhileInUse : kBandwidthThrottleOtherwise, rate}});
}

bool DaemonPreferences::store(const QVariantMap& changes) const {
    return mFile.change([&changes](QVariantMap& preferences) {
        bool changed = false;
        for (auto entry = changes.cbegin(); entry != changes.cend(); ++entry) {
            // An absent key is stored even when the new value equals the getter's default.
            if (preferences.contains(entry.key()) && preferences.value(entry.key()) == entry.value())
                continue;
            preferences.insert(entry.key(), entry.value());
            changed = true;
        }
        // False makes the file's change skip its write and still report success.
        return changed;
    });
}

DaemonPreferences::Settings DaemonPreferences::readOrDefaults() const {
    return Settings(PreferenceFile::look(mFile.path()));
}
