/*
 * Reads the settings dictionary afresh for each query and changes it through a callback that edits
 * the stored map in place, so keys the callback leaves alone keep their values.
 */
#include "CDPSettings.h"

CDPSettings::CDPSettings(const QString& path) : mFile(path) {}

CDPSettings::Settings CDPSettings::read() const {
    const QVariantMap stored = mFile.read();
    // The stored text "1" converts to 1; a missing key or text that is no number gives 0.
    return {stored.value(kEnabled).toInt(), stored.value(kFrequency).toInt()};
}

bool CDPSettings::disable(QString* error) const {
    return mFile.change(
        [](QVariantMap& settings) {
            settings[kEnabled] = QStringLiteral("0");
            return true;
        },
        DictionaryFile::Damaged::Refuse, error);
}

QString CDPSettings::stateForUser(const QString& user) const {
    const QVariantMap stored = mFile.read();
    // Stricter than read(): a stored "2" is on there but gives "0" here.
    const bool on = !user.isEmpty() && stored.value(kUsername).toString() == user &&
                    stored.value(kEnabled).toString() == QLatin1String("1");
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

bool CDPSettings::writeSelectionState(const QString& user, bool on, QString* error) const {
    // Asked before the change, so only a new file gets the starting frequency; an existing one
    // keeps what it holds.
    const bool existed = mFile.exists();
    return mFile.change(
        [&](QVariantMap& settings) {
            if (!existed)
                settings.insert(kFrequency, QStringLiteral("1"));
            settings.insert(kEnabled, on ? QStringLiteral("1") : QStringLiteral("0"));
            settings.insert(kUsername, user);
            return true;
        },
        DictionaryFile::Damaged::Refuse, error);
}
