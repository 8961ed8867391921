#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

// The agent's own table of paths and URLs ("Resource.plist" in the resources folder): read once
// when first asked for, on the main thread before the worker starts, and never changed after,
// so both threads read it without a lock. A path value may start with a placeholder ("${DATA}")
// that HostPaths resolves; a key the table lacks gives an empty value, and operations on it do
// nothing.
//
// Every value filled into a URL (host, user, password, machine name) is escaped with the key
// escaping, so no value the site or a file supplies can add a field or change the path.
class ResourceFilePath {
public:
    static const ResourceFilePath& SharedResourceFilePath();
    explicit ResourceFilePath(const QString& tablePath);

    // Brand A ("NorvaneForMac"): the URLs have no place for the host.
    bool isNorvane() const;

    QUrl POSTCGIURL(const QString& host) const;
    QUrl GETCGIURL(const QString& userName, const QString& password, const QString& hostName,
                   const QString& host) const;
    QUrl CheckCGIURL(const QString& userName, const QString& password, const QString& hostName,
                     const QString& host) const;

    QString WebManagementConfFile() const;
    QString WebManagementConfFileTemp() const;
    QString notificationName() const;
    QString LogFile() const;
    // Formats filled with the home folder of the user served.
    QString AppPrefFile(const QString& home) const;
    QString UserInfoFile(const QString& home) const;
    QString MPCNameFile() const;
    // The folder that holds one folder per account, of the desktop user.
    QString AppUserPath() const;
    QString AppRootPath() const;

private:
    QString path(const QString& key) const;
    QUrl fill(const QString& key, const QStringList& values, const QString& host) const;

    QVariantMap mFileInfo;
};
