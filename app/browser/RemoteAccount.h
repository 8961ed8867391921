#pragma once

#include "ClearKeyFile.h"
#include "OrkaQuotaCheck.h"

#include <QString>

// What the remote operations of the browser (listing, snapshot switch, folder size) need of the
// logged-in account, copied when a job starts so that its worker never reads the controller.
struct RemoteAccount {
    bool isOrka = false;
    // The account name the user typed, and the storage user and password the server knows.
    QString accountUser;
    QString storageUser;
    QString storagePassword;
    // Classic: the quota server (listing, snapshots) and the WebDAV server (folder size), each
    // "host" or "host:port"; the older scripts answer accounts whose main server begins "www.".
    QString quotaServer;
    QString webDavServer;
    bool olderScripts = false;
    // Orka: the tool, the storage server, the port and proxy arguments and the key kind.
    OrkaQuotaCheck::Account tool;
    // "ShowHiddenFilesKey ".
    bool showHiddenFiles = false;

    // The key file of one tool run, for an account that keeps a private key: it lives as long as
    // the holder, so no way out of the run leaves it behind.
    ClearKeyFile keyFile() const {
        return tool.privateKey ? ClearKeyFile::forStoredKey(storageUser, ClearKeyFile::Owner::Application)
                               : ClearKeyFile();
    }
};
