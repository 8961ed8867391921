#pragma once

#include <QStringList>
#include <QVariantMap>

// What the preferences window shows, by file and key as the files keep them (see
// PreferenceKeys): the application's top-level keys, the account user's dictionary, the daemon
// preference keys, and the continuous-protection and multiple-computer switches. The window's
// panes change a copy; apply compares it with what was loaded.
struct PreferenceValues {
    QVariantMap global;
    QVariantMap user;
    QVariantMap daemon;
    // Orka accounts only.
    bool continuousProtection = false;
    // "1" (real time), "10", "30" or "60" minutes.
    QString protectionFrequency = QStringLiteral("1");
    bool multipleMacBackup = false;
    // The folder the multiple-computer window chose, and the name the user typed for it.
    QString multipleMacFolder;
    QString multipleMacTypedName;
    // Set by the multiple-computer controls when the user changed them.
    bool multipleMacOptionChanged = false;

    // One line per file that could not be read or held wrong values, for a notice in the window.
    QStringList notices;
    // The daemon preference file could be read (or was missing) when loaded.
    bool daemonFileReadable = true;
    bool applicationFileDamaged = false;
    bool daemonFileDamaged = false;
};
