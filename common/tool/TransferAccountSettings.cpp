/*
 * Guards one account with one mutex: a setter locks and changes a single field, while a getter
 * copies the whole account through account() and returns one field of that copy. Two getters
 * called in a row can see different accounts, so code that needs matching fields takes one
 * account() snapshot and reads from it. A series of setters can likewise be seen half done, which
 * setAccount() avoids.
 */
#include "TransferAccountSettings.h"

void TransferAccountSettings::SetUserName(const QString& userName) {
    QMutexLocker locker(&mLock);
    mAccount.userName = userName;
}
// Takes no lock itself: account() does, and a QMutex is not recursive, so locking here too would
// deadlock.
QString TransferAccountSettings::UserName() const {
    return account().userName;
}
void TransferAccountSettings::SetPassword(const QString& password) {
    QMutexLocker locker(&mLock);
    mAccount.password = password;
}
QString TransferAccountSettings::Password() const {
    return account().password;
}
void TransferAccountSettings::SetServerIP(const QString& serverIP) {
    QMutexLocker locker(&mLock);
    mAccount.serverIP = serverIP;
}
QString TransferAccountSettings::ServerIP() const {
    return account().serverIP;
}
void TransferAccountSettings::SetPortStr(const QString& port) {
    QMutexLocker locker(&mLock);
    mAccount.port = port;
}
QString TransferAccountSettings::portString() const {
    return account().port;
}
void TransferAccountSettings::SetExecutorPath(const QString& path) {
    QMutexLocker locker(&mLock);
    mAccount.executorPath = path;
}
QString TransferAccountSettings::exePath() const {
    return account().executorPath;
}
void TransferAccountSettings::SetPrivateKeyPath(const QString& path) {
    QMutexLocker locker(&mLock);
    mAccount.privateKeyPath = path;
}
QString TransferAccountSettings::privateKeyPath() const {
    return account().privateKeyPath;
}
void TransferAccountSettings::SetOrkaUser(bool orkaUser) {
    QMutexLocker locker(&mLock);
    mAccount.isOrkaUser = orkaUser;
}
bool TransferAccountSettings::isOrkaUser() const {
    return account().isOrkaUser;
}
void TransferAccountSettings::SetDefaultKeyFlag(bool defaultKey) {
    QMutexLocker locker(&mLock);
    mAccount.isDefaultKey = defaultKey;
}
bool TransferAccountSettings::isDefaultKey() const {
    return account().isDefaultKey;
}

// The copy is made before the locker is destroyed, so later setters cannot change what the caller
// holds.
TransferAccountSettings::Account TransferAccountSettings::account() const {
    QMutexLocker locker(&mLock);
    return mAccount;
}

void TransferAccountSettings::setAccount(const Account& account) {
    QMutexLocker locker(&mLock);
    mAccount = account;
}
