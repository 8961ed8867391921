#pragma once

#include <QString>

// The account whose preferences the window shows and the four files that keep them. The main
// controller fills it for the logged-in account; tests point it at fixture files.
struct PreferenceAccount {
    QString user;
    bool isOrka = false;
    // Logged in for the first time on this computer.
    bool isNewUser = false;
    QString applicationFile;
    QString daemonFile;
    QString multipleMacFile;
    QString protectionFile;
    // The details of the last login, which the monitor and the daemon's runs read.
    QString lastLoginFile;
    // The program a login item starts.
    QString programPath;

    // The configured files of the running user, for the account user.
    static PreferenceAccount configured(const QString& user, bool isOrka, bool isNewUser);
};
