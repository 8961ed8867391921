#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

// What a successful login records in the two login-details files, which the daemon and the
// monitor read for the account's names, scrambled passwords and servers, and from which the next
// launch fills the login window. A classic login merges into what the login-details file holds
// ("New User" and keys of earlier logins stay); an Orka login replaces both files. Each file is
// changed under its lock on what it holds then and written atomically, mode 0600.
struct LoginRecord {
    QString norvaneUser;
    QString norvanePassword;
    QString storageUser;
    QString storagePassword;
    // The address of an e-mail login that resolved to one account; empty otherwise.
    QString emailID;
    QString storageServer;
    QString userAtServer;
    QString sslState;
    QString quota;
    QString quotaServer;
    // Orka accounts only, when known.
    QString webServerName;
    // The keys that are data: the storage user's main server, and what that server leads to.
    QList<QPair<QString, QString>> serverEntries;
    bool rememberDetails = false;
    bool connectOnLogin = false;
    bool orka = false;

    // The login keys, in the order they are set: a later key replaces a data key of its name.
    QVariantMap keys(QVariantMap base = {}) const;
    // Writes the last-login file and then the login-details file (its folder made 0700);
    // false when either could not be written.
    bool write(const QString& loginDetailsPath, const QString& lastLoginPath) const;
};
