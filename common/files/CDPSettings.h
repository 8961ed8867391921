#pragma once

#include "DictionaryFile.h"

#include <QString>

// One account user's continuous-protection settings (configured under CDPFilePath, filled with
// the user's name): whether continuous protection is on ("Enabled", stored as the text "1" or
// "0") and how often it sends ("Frequency", in minutes). The application writes them; the daemon
// reads them on its 5-second tick and switches protection off when the account is refused.
//
// A file that cannot be read gives protection off; switching off never writes over it.
class CDPSettings {
public:
    static inline const QString kEnabled = QStringLiteral("Enabled");
    static inline const QString kFrequency = QStringLiteral("Frequency");
    static inline const QString kUsername = QStringLiteral("Username");

    struct Settings {
        // As stored: 0 is off, anything else on.
        int enabled = 0;
        int frequency = 0;
    };

    explicit CDPSettings(const QString& path);

    QString path() const { return mFile.path(); }
    Settings read() const;
    // "1" when the file names the user and holds "Enabled" "1"; "0" otherwise.
    QString stateForUser(const QString& user) const;
    // The application's check box: "Enabled" "1" or "0" and "Username" the user; a missing file
    // starts with "Frequency" "1". A file that cannot be read is not written over.
    bool writeSelectionState(const QString& user, bool on, QString* error = nullptr) const;
    // Stores "Enabled" = "0" under the file's lock, keeping the other settings.
    bool disable(QString* error = nullptr) const;

private:
    DictionaryFile mFile;
};
