/*
 * Holds the four proxy values as they were set, with no checks, and hands them out through getters
 * that replace a null string with an empty one.
 */
#include "ProxyData.h"

namespace {

// Unset and cleared members are null QStrings; callers get a non-null empty string instead and
// need not tell the two apart.
QString valueOrEmpty(const QString& value) {
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace

QString ProxyData::userName() const {
    return valueOrEmpty(mUserName);
}

QString ProxyData::password() const {
    return valueOrEmpty(mPassword);
}

QString ProxyData::ipaddress() const {
    return valueOrEmpty(mIpaddress);
}

QString ProxyData::port() const {
    return valueOrEmpty(mPort);
}

void ProxyData::setUserName(const QString& userName) {
    mUserName = userName;
}

void ProxyData::setPassword(const QString& password) {
    mPassword = password;
}

void ProxyData::setIpaddress(const QString& ipaddress) {
    mIpaddress = ipaddress;
}

void ProxyData::setPort(const QString& port) {
    mPort = port;
}

void ProxyData::clearProxyData() {
    mUserName.clear();
    mPassword.clear();
    mIpaddress.clear();
    mPort.clear();
}
