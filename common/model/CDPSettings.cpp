/*
 * Reads two numbers from a dictionary file, an absent key giving 0, and switches the feature off
 * by storing the text "0", which read() converts back to 0.
 */
#include "CDPSettings.h"

CDPSettings::CDPSettings(const QString& path) : mFile(path) {}

CDPSettings::Settings CDPSettings::read() const {
    const QVariantMap stored = mFile.read();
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
