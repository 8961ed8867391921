#pragma once

#include <QMutex>
#include <QString>

// The account facts an upload job of the transfer tool needs, set by the daemon before each use
// and read by the upload threads: each setter and the snapshot take the lock, so a job never
// starts with half of an account changed underneath it.
class TransferAccountSettings {
public:
    struct Account {
        QString userName;
        QString password;
        QString serverIP;
        // The whole port argument, e.g. "--port=443".
        QString port;
        // The transfer tool.
        QString executorPath;
        QString privateKeyPath;
        bool isOrkaUser = false;
        bool isDefaultKey = false;
    };

    void SetUserName(const QString& userName);
    QString UserName() const;
    void SetPassword(const QString& password);
    QString Password() const;
    void SetServerIP(const QString& serverIP);
    QString ServerIP() const;
    void SetPortStr(const QString& port);
    QString portString() const;
    void SetExecutorPath(const QString& path);
    QString exePath() const;
    void SetPrivateKeyPath(const QString& path);
    QString privateKeyPath() const;
    void SetOrkaUser(bool orkaUser);
    bool isOrkaUser() const;
    void SetDefaultKeyFlag(bool defaultKey);
    bool isDefaultKey() const;

    // All the facts at one moment.
    Account account() const;
    // All the facts at once, so that no upload starts with half of them changed.
    void setAccount(const Account& account);

protected:
    TransferAccountSettings() = default;
    ~TransferAccountSettings() = default;

private:
    mutable QMutex mLock;
    Account mAccount;
};
