/*
 * Turns the keys of a property list into paths, a notification name and request URLs. Path keys go
 * through path(), which expands the value, and some results are then filled with a home folder or
 * a user name. URL keys go through fill(), which escapes the values before they enter the format.
 */
#include "ResourceFilePath.h"

#include "HostPaths.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "tessaryExtension.h"

#include <QDir>

const ResourceFilePath& ResourceFilePath::SharedResourceFilePath() {
    static const ResourceFilePath shared(HostPaths::resourcesFolder() + "/Resource.plist");
    return shared;
}

ResourceFilePath::ResourceFilePath(const QString& tablePath)
    : mFileInfo(PropertyList::readDictionary(tablePath)) {}

bool ResourceFilePath::isNorvane() const {
    return mFileInfo.value("WMApp").toString() == QLatin1String("NorvaneForMac");
}

QString ResourceFilePath::path(const QString& key) const {
    const QString value = mFileInfo.value(key).toString();
    return value.isEmpty() ? QString() : HostPaths::expand(value);
}

QUrl ResourceFilePath::fill(const QString& key, const QStringList& values, const QString& host) const {
    const QString format = mFileInfo.value(key).toString();
    if (format.isEmpty())
        return QUrl();
    QStringList escaped;
    // The template gets its values as a bare list, so their order is part of the table's contract:
    // for WMGETCGI it is host, user name, password, machine name, and the same without the host
    // when isNorvane() is true.
    if (!isNorvane())
        escaped << host;
    escaped << values;
    // Escaping comes before filling, so that the format's own "?", "&" and "=" keep their meaning.
    for (QString& value : escaped)
        value = tessaryExtension::stringByAddingRFC3875PercentEscapesUsingEncodingForKey(value);
    // The text is percent-encoded already. StrictMode makes a malformed one an invalid QUrl
    // instead of having it corrected.
    return QUrl::fromEncoded(PathTemplate::fill(format, escaped).toUtf8(), QUrl::StrictMode);
}

QUrl ResourceFilePath::POSTCGIURL(const QString& host) const {
    return fill("WMPOSTCGI", {}, host);
}

QUrl ResourceFilePath::GETCGIURL(const QString& userName, const QString& password, const QString& hostName,
                                 const QString& host) const {
    return fill("WMGETCGI", {userName, password, hostName}, host);
}

QUrl ResourceFilePath::CheckCGIURL(const QString& userName, const QString& password, const QString& hostName,
                                   const QString& host) const {
    return fill("WMCheckCGI", {userName, password, hostName}, host);
}

QString ResourceFilePath::WebManagementConfFile() const {
    // cleanPath() drops doubled slashes and "." parts; the empty path of an absent key stays
    // empty.
    return QDir::cleanPath(path("WMConfFile"));
}

QString ResourceFilePath::WebManagementConfFileTemp() const {
    return QDir::cleanPath(path("WMConfFileTemp"));
}

QString ResourceFilePath::notificationName() const {
    return mFileInfo.value("WMNotificationName").toString();
}

QString ResourceFilePath::LogFile() const {
    return path("WMLogFile");
}

QString ResourceFilePath::AppPrefFile(const QString& home) const {
    const QString format = path("WMAppPrefFile");
    return format.isEmpty() ? QString() : PathTemplate::fill(format, {home});
}

QString ResourceFilePath::UserInfoFile(const QString& home) const {
    const QString format = path("WMUserInfoFile");
    return format.isEmpty() ? QString() : PathTemplate::fill(format, {home});
}

QString ResourceFilePath::MPCNameFile() const {
    return path("WMMPCNameFile");
}

QString ResourceFilePath::AppUserPath() const {
    const QString format = path("WMAppUserLocation");
    // Filled with HostPaths::userName(), where the two formats above take a home folder from the
    // caller.
    return format.isEmpty() ? QString() : PathTemplate::fill(format, {HostPaths::userName()});
}

QString ResourceFilePath::AppRootPath() const {
    return path("WMAppRootLocation");
}
