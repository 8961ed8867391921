#pragma once

#include <QString>

// The account of the session while a user is logged in: what the login flow learned of the
// account, read by the runs, the browser and the windows. The login fills it and a disconnect
// clears the account-kind and new-user flags; the next login overwrites the rest.
struct AccountSession {
    QString gNorvaneUserName;
    QString gNorvanePassword;
    // The account quota as the server sent it: a decimal text of bytes.
    QString gNorvaneQuota;
    QString guserName;
    QString gPasswordString;
    QString gServerName;
    QString gWebDAVServerName;
    QString gUserAtServer;
    QString gQuotaServerName;
    QString gMainServerName;
    bool mIsSSL = false;
    bool mIsOrkaUser = false;
    bool mIsOrkaUserError = false;
    bool mIsNewUser = false;
    bool mIsNewUserError = false;
    bool mIsBusinessUser = false;
    bool mIsSubAccount = false;
    bool mIsKeySet = false;
    // The account encrypts with the service's default key, not a private one of the user's.
    bool isDefaultKeySet = true;
    // The account details' key type of an Orka account: "PRIVATE", "DEFAULT" or, before the key
    // is chosen, empty.
    QString keyType;
    int mKeyType = 0;
    bool mIsUnderMaintenance = false;
    QString mTessaryExecutorPath;
};
