#pragma once

#include "DictionaryFile.h"

#include <QString>
#include <QVariantMap>

#include <functional>

// The login details files: one per account (configured under LoginDetailsFilePath, filled with
// the home folder and the account's name) and the last login's (LastUserLoginDetailsFilePath),
// a copy of the per-account file of the user who logged in last. The application writes them at
// login; the daemon adds the servers it looks up. Besides the fixed keys they hold entries named
// after a host (the storage server of a web host, the web host of a storage server) and after
// the classic user (his web host).
//
// Passwords are stored scrambled (see tessaryExtension::encryptedString) and given out plain.
// A file that cannot be read gives no details; a change never writes over it.
class LoginDetails {
public:
    static inline const QString kNorvaneUsername = QStringLiteral("NorvaneUsername");
    static inline const QString kNorvanePassword = QStringLiteral("NorvanePassword");
    static inline const QString kNorvaneQuota = QStringLiteral("NorvaneQuota");
    static inline const QString kUsername = QStringLiteral("Username");
    static inline const QString kPassword = QStringLiteral("Password");
    static inline const QString kTessaryUserName = QStringLiteral("TessaryUserName");
    static inline const QString kUserAtServer = QStringLiteral("UserAtServer");
    static inline const QString kServerName = QStringLiteral("serverName");
    static inline const QString kQuotaServerName = QStringLiteral("quotaServername");

    class Details {
    public:
        Details() = default;
        explicit Details(const QVariantMap& values) : mValues(values) {}

        QVariantMap values() const { return mValues; }
        bool isEmpty() const { return mValues.isEmpty(); }

        QString norvaneUsername() const;
        QString norvanePassword() const;
        // The account's total space in bytes, as text.
        QString norvaneQuota() const;
        QString username() const;
        QString password() const;
        QString tessaryUserName() const;
        QString userAtServer() const;
        QString serverName() const;
        QString quotaServerName() const;
        // The user who logged in: "NorvaneUsername" for brand A, "Username" for brand B.
        QString accountUser(bool brandA) const;
        // The entry named after a host or a user; empty when there is none.
        QString entry(const QString& name) const;

        void setUserAtServer(const QString& value);
        void setServerName(const QString& value);
        void setQuotaServerName(const QString& value);
        void setEntry(const QString& name, const QString& value);

    private:
        QString text(const QString& key) const;

        QVariantMap mValues;
    };

    // A change of the stored details; returns false to leave the file as it is.
    using Change = std::function<bool(Details& details)>;

    explicit LoginDetails(const QString& path);

    QString path() const { return mFile.path(); }
    bool exists() const { return mFile.exists(); }
    Details read() const;
    // Under the lock, on what the file holds then (nothing when it is missing).
    bool update(const Change& change, QString* error = nullptr) const;

private:
    DictionaryFile mFile;
};
