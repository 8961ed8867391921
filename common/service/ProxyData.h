#pragma once

#include <QString>

// The proxy settings one program uses: address, port and, when the proxy wants them, the user
// name and the clear-text password. ProxyController fills it from the proxy settings file (or the
// environment); the getters give an empty string for a value that is not set.
class ProxyData {
public:
    QString userName() const;
    QString password() const;
    QString ipaddress() const;
    QString port() const;

    void setUserName(const QString& userName);
    void setPassword(const QString& password);
    void setIpaddress(const QString& ipaddress);
    void setPort(const QString& port);

    // Unsets all four values.
    void clearProxyData();

private:
    QString mUserName;
    QString mPassword;
    QString mIpaddress;
    QString mPort;
};
