#pragma once

#include "ClearKeyFile.h"

#include <QString>

// The files besides the file-list database that the listing, automatic sync and the records read
// for one account user: the last-login details, the default-key choice and private key, the
// quota file, the proxy settings, the multiple-computer state and the session-log folder. Each is
// found by its configuration key and the user's name alone, without the controller's run fields,
// so the update run's worker thread uses them while the main thread runs a backup.
class LDBUserFiles {
public:
    explicit LDBUserFiles(const QString& user);

    QString user() const { return mUser; }
    // A W2 account is one whose server in the last-login details begins with "www.".
    bool isW2Account() const;
    // The user chose the default key ("DEFAULT" in his default-key plist).
    bool isDefaultKeySet() const;
    // The user's private key in clear in a new session file (0600) for one run of the transfer
    // tool, removed with the returned object; none when he has no key stored.
    ClearKeyFile writePrivateKeySessionFile() const;
    QString quotaDetailsPath() const;
    QString encryptionKeyPath() const;
    QString userFolder() const;
    static QString proxySettingsPath();
    static QString multipleComputerStatePath();
    static QString sessionLogsFolder();
    static QString applicationRootFolder();

private:
    QString configured(const char* key) const;

    QString mUser;
};
