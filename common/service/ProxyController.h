#pragma once

#include "ProxyData.h"

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The user's web proxy. Every program reads the proxy settings file (the configuration value
// "ProxySetting", a dictionary written by the proxy window) into a ProxyData; the transfer tool
// gets it as its proxy argument and SynchronousWrapper sends its requests through it. When there
// is no settings file at all, the environment's https_proxy / http_proxy / no_proxy stand in for
// the system's proxy settings. The proxy window of the application keeps its decisions here
// (loadProxySettings, SaveSetting, GetProxySetting) and only shows them.
//
// The proxy password never goes on a command line: proxyArgument carries user, address and port,
// and the password travels in the transfer tool's environment (proxyPasswordEnvironment) under
// the variable "NORVANE_PROXY_PASSWORD". The tool splits the argument's value at its last "@"
// (a user name may hold "@"), and the port follows the value's last ":".
class ProxyController {
public:
    // The state of the proxy window's fields.
    struct ProxyForm {
        bool proxyEnable = false;
        QString address;
        QString port;
        bool proxyAuthEnable = false;
        QString userName;
        QString password;
    };

    // A proxy found in the system's (the environment's) settings.
    struct SystemProxy {
        QString address;
        QString port;
        QString userName;
        QString password;
    };

    // An empty settings path and empty proxy data.
    ProxyController();
    // Reads the settings file at path into the proxy data.
    static ProxyController initWithProxyDetailsFilePath(const QString& path);
    // Keeps the settings path for the proxy window; reads nothing.
    static ProxyController initWithProxySettingFilePath(const QString& path);
    // One controller per process, made on first use with the path of the first call; later
    // paths are ignored. Meant for the proxy window on the main thread.
    static ProxyController& sharedProxyControllerForPath(const QString& path);

    const ProxyData& proxyData() const;
    void setUserName(const QString& userName);
    void setPassword(const QString& password);
    void setIpaddress(const QString& ipaddress);
    void setPort(const QString& port);

    // "--proxy=" without a proxy, "--proxy=:@<address>:<port>" without authentication,
    // "--proxy=<user>@<address>:<port>" with it.
    QString proxyArgument() const;
    // The name of the transfer tool's environment variable that carries the proxy password.
    static QString proxyPasswordVariable();
    // The variable with the password, to add to the tool's own QProcessEnvironment; empty when
    // the proxy needs no authentication.
    QProcessEnvironment proxyPasswordEnvironment() const;

    // The settings file's dictionary; nothing when the file is missing or cannot be read.
    std::optional<QVariantMap> ProxySetting() const;

    // The proxy a request for url goes through, with its credentials: the settings file (by the
    // configuration key "ProxySetting") when it turns the proxy on; the environment when there is
    // no settings file; empty (a direct connection) otherwise.
    static ProxyData requestProxyFor(const QUrl& url);
    // The environment's proxy for a request to url (https_proxy for https, http_proxy otherwise,
    // either name in lower or upper case), unless no_proxy names the host; with an empty url the
    // HTTPS proxy, else the HTTP proxy.
    static std::optional<SystemProxy> environmentProxyFor(const QUrl& url = QUrl());

    // The window's fields from the settings file: the boxes from "ProxyEnable" and
    // "ProxyAuthEnable" when present, address and port when both are present, user name and
    // unscrambled password when both are present.
    ProxyForm loadProxySettings() const;
    // Checks the fields while the proxy is on (address, port, and with authentication user name
    // and password, in this order); the first gap gives its alert text and nothing is written.
    // An address with a blank asks for the address again, and a port that is no number from 1 to
    // 65535 for the port, with the same texts as an empty one.
    // Otherwise writes all six keys, the password scrambled, atomically to the settings path.
    bool SaveSetting(const ProxyForm& form, QString* alert);
    // The system's proxy for the fetch button: the HTTPS proxy, else the HTTP proxy; nothing
    // when neither is set (the window then shows proxySettingsDisabledMessage()).
    static std::optional<SystemProxy> GetProxySetting();
    static QString proxySettingsDisabledMessage();

    static QString applicationName();
    static bool isNorvaneApplication();

private:
    QString mSettingFilePath;
    ProxyData mProxyData;
};
