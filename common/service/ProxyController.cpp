/*
 * Finds the proxy to use and turns it into what its users need: a ProxyData for requests, an
 * argument and an environment variable for the transfer tool, or form fields for the window.
 * Settings come from a dictionary file; the environment is asked only when that file gives no
 * dictionary, so a file that turns the proxy off still wins. Saving checks the form first and then
 * writes the same keys that the readers look up. The password is scrambled in the file and clear
 * in memory.
 */
#include "ProxyController.h"

#include "BrandIdentity.h"
#include "DictionaryFile.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QMutex>
#include <QRegularExpression>

#include <memory>

namespace {

// Reading and saving share these keys; a renamed key would make settings already on disk look
// absent.
const QString kProxyEnable = QStringLiteral("ProxyEnable");
const QString kProxyAddress = QStringLiteral("ProxyAddress");
const QString kProxyPort = QStringLiteral("ProxyPort");
const QString kProxyAuthEnable = QStringLiteral("ProxyAuthEnable");
const QString kProxyUserName = QStringLiteral("ProxyUserName");
const QString kProxyPassword = QStringLiteral("ProxyPassword");

// Anything but 1 is off, including a missing key or text that is no number, which toInt() reads as
// 0.
bool isOn(const QVariantMap& settings, const QString& key) {
    return settings.contains(key) && settings.value(key).toInt() == 1;
}

// With the proxy off the result stays empty even if the file still holds an address. Stored
// credentials are left out unless authentication is on, and that keeps them out of the tool's
// argument and environment.
ProxyData proxyDataFromSettings(const QVariantMap& settings) {
    ProxyData data;
    if (!isOn(settings, kProxyEnable))
        return data;
    data.setIpaddress(settings.value(kProxyAddress).toString());
    data.setPort(settings.value(kProxyPort).toString());
    if (isOn(settings, kProxyAuthEnable)) {
        data.setUserName(settings.value(kProxyUserName).toString());
        data.setPassword(tessaryExtension::decryptedString(settings.value(kProxyPassword).toString()));
    }
    return data;
}

ProxyData proxyDataFromSystemProxy(const ProxyController::SystemProxy& proxy) {
    ProxyData data;
    data.setIpaddress(proxy.address);
    data.setPort(proxy.port);
    data.setUserName(proxy.userName);
    data.setPassword(proxy.password);
    return data;
}

// The lower-case name wins; the upper-case one is read when the first is unset or empty.
QString environmentValue(const char* lowerName, const char* upperName) {
    QString value = qEnvironmentVariable(lowerName);
    if (value.isEmpty())
        value = qEnvironmentVariable(upperName);
    return value.trimmed();
}

std::optional<ProxyController::SystemProxy> parseProxyUrl(const QString& value) {
    if (value.isEmpty())
        return std::nullopt;
    // "host:port" without a scheme is common in these variables.
    const QUrl url = QUrl::fromUserInput(value.contains("://") ? value : "http://" + value);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    ProxyController::SystemProxy proxy;
    proxy.address = url.host();
    proxy.port = QString::number(url.port(url.scheme() == "https" ? 443 : 80));
    // Credentials are percent-encoded inside a URL, and decoding turns "a%40b" back into "a@b".
    proxy.userName = url.userName(QUrl::FullyDecoded);
    proxy.password = url.password(QUrl::FullyDecoded);
    return proxy;
}

// no_proxy: comma-separated host names or domain suffixes ("example.com", ".example.com"),
// optionally with a port, or "*" for every host.
bool isExcludedByNoProxy(const QUrl& url) {
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    const QStringList entries = environmentValue("no_proxy", "NO_PROXY").split(',', Qt::SkipEmptyParts);
    for (QString entry : entries) {
        entry = entry.trimmed().toLower();
        if (entry == "*")
            return true;
        const int colon = entry.lastIndexOf(':');
        // Exactly one colon marks a host with a port; an IPv6 address such as "::1" has more and
        // stays whole. "example.com:8080" then applies only to requests whose port, given or
        // default, is 8080.
        if (colon > 0 && !entry.contains(']') && entry.count(':') == 1) {
            if (entry.mid(colon + 1).toInt() != url.port(url.scheme() == "https" ? 443 : 80))
                continue;
            entry.truncate(colon);
        }
        // ".example.com" and "*.example.com" both come down to "example.com", which also matches
        // the bare domain.
        while (entry.startsWith('.') || entry.startsWith('*'))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (host == entry || host.endsWith('.' + entry))
            return true;
    }
    return false;
}

// A host name or address: blanks, and the characters that end a host in the tool's proxy argument
// or in a URL, would reach the programs that read the file as another host or none.
bool isProxyAddress(const QString& address) {
    static const QRegularExpression forbidden(QStringLiteral("[\\s/@?#]"));
    return !address.isEmpty() && !address.contains(forbidden);
}

// Digits only: the number parsers would take a sign or blanks around it.
bool isProxyPort(const QString& port) {
    // Five digits at most keep toInt() from overflowing; the range check then refuses 0 and 65536
    // to 99999.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(port).hasMatch())
        return false;
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

} // namespace

ProxyController::ProxyController() = default;

// An empty path or an unreadable file leads to the environment. No URL is known at this point, so
// no_proxy is not consulted.
ProxyController ProxyController::initWithProxyDetailsFilePath(const QString& path) {
    ProxyController controller;
    controller.mSettingFilePath = path;
    const std::optional<QVariantMap> settings = controller.ProxySetting();
    if (settings) {
        controller.mProxyData = proxyDataFromSettings(*settings);
    } else if (const auto system = environmentProxyFor()) {
        controller.mProxyData = proxyDataFromSystemProxy(*system);
    }
    return controller;
}

ProxyController ProxyController::initWithProxySettingFilePath(const QString& path) {
    ProxyController controller;
    controller.mSettingFilePath = path;
    return controller;
}

ProxyController& ProxyController::sharedProxyControllerForPath(const QString& path) {
    static QMutex lock;
    static std::unique_ptr<ProxyController> shared;
    // The lock covers the creation of the controller only; callers use the returned reference
    // without it.
    QMutexLocker locker(&lock);
    if (!shared)
        shared = std::make_unique<ProxyController>(initWithProxySettingFilePath(path));
    return *shared;
}

const ProxyData& ProxyController::proxyData() const {
    return mProxyData;
}

void ProxyController::setUserName(const QString& userName) {
    mProxyData.setUserName(userName);
}

void ProxyController::setPassword(const QString& password) {
    mProxyData.setPassword(password);
}

void ProxyController::setIpaddress(const QString& ipaddress) {
    mProxyData.setIpaddress(ipaddress);
}

void ProxyController::setPort(const QString& port) {
    mProxyData.setPort(port);
}

QString ProxyController::proxyArgument() const {
    const QString userName = mProxyData.userName();
    const QString address = mProxyData.ipaddress();
    if (userName.isEmpty() && address.isEmpty())
        return QStringLiteral("--proxy=");
    if (userName.isEmpty())
        return QStringLiteral("--proxy=:@%1:%2").arg(address, mProxyData.port());
    // One arg() call with all three values fills the markers in a single pass, so a user name that
    // contains "%2" stays as typed.
    return QStringLiteral("--proxy=%1@%2:%3").arg(userName, address, mProxyData.port());
}

QString ProxyController::proxyPasswordVariable() {
    return QStringLiteral("NORVANE_PROXY_PASSWORD");
}

// The user name decides here as it does in proxyArgument, so the two agree on whether there is
// authentication. The result holds this one variable and not the process's own environment.
QProcessEnvironment ProxyController::proxyPasswordEnvironment() const {
    QProcessEnvironment environment;
    if (!mProxyData.userName().isEmpty())
        environment.insert(proxyPasswordVariable(), mProxyData.password());
    return environment;
}

// An empty dictionary that was read is still a value, and callers take it as a proxy turned off;
// only the missing value lets them turn to the environment.
std::optional<QVariantMap> ProxyController::ProxySetting() const {
    if (mSettingFilePath.isEmpty())
        return std::nullopt;
    const DictionaryFile::Contents contents = DictionaryFile(mSettingFilePath).load();
    if (contents.status != DictionaryFile::Status::Read)
        return std::nullopt;
    return contents.values;
}

// The file is loaded on every call, so a saved change applies from the next request on. Unlike
// initWithProxyDetailsFilePath, the fallback passes the URL, which brings in no_proxy and the
// choice by scheme.
ProxyData ProxyController::requestProxyFor(const QUrl& url) {
    const QString path = TSLocalizedString(QStringLiteral("ProxySetting"));
    const DictionaryFile::Contents contents = DictionaryFile(path).load();
    if (contents.status == DictionaryFile::Status::Read)
        return proxyDataFromSettings(contents.values);
    if (const auto system = environmentProxyFor(url))
        return proxyDataFromSystemProxy(*system);
    return ProxyData();
}

std::optional<ProxyController::SystemProxy> ProxyController::environmentProxyFor(const QUrl& url) {
    if (!url.isEmpty() && isExcludedByNoProxy(url))
        return std::nullopt;
    const QString https = environmentValue("https_proxy", "HTTPS_PROXY");
    const QString http = environmentValue("http_proxy", "HTTP_PROXY");
    // Without a URL, HTTP stands in only when the HTTPS variable is empty; an HTTPS value that
    // cannot be parsed gives no proxy. With an https URL there is no such fallback to http_proxy.
    if (url.isEmpty())
        return https.isEmpty() ? parseProxyUrl(http) : parseProxyUrl(https);
    return parseProxyUrl(url.scheme() == "https" ? https : http);
}

// Fields are filled even while their boxes are off, unlike in proxyDataFromSettings, so the window
// can show stored values again. Without a readable file the form keeps its defaults.
ProxyController::ProxyForm ProxyController::loadProxySettings() const {
    ProxyForm form;
    const QVariantMap settings = ProxySetting().value_or(QVariantMap());
    if (settings.contains(kProxyEnable))
        form.proxyEnable = settings.value(kProxyEnable).toInt() == 1;
    if (settings.contains(kProxyAuthEnable))
        form.proxyAuthEnable = settings.value(kProxyAuthEnable).toInt() == 1;
    if (settings.contains(kProxyAddress) && settings.contains(kProxyPort)) {
        form.address = settings.value(kProxyAddress).toString();
        form.port = settings.value(kProxyPort).toString();
    }
    if (settings.contains(kProxyUserName) && settings.contains(kProxyPassword)) {
        form.userName = settings.value(kProxyUserName).toString();
        form.password = tessaryExtension::decryptedString(settings.value(kProxyPassword).toString());
    }
    return form;
}

bool ProxyController::SaveSetting(const ProxyForm& form, QString* alert) {
    QString gap;
    if (form.proxyEnable) {
        if (!isProxyAddress(form.address))
            gap = QStringLiteral("Enter the proxy address.");
        else if (!isProxyPort(form.port))
            gap = QStringLiteral("Enter the proxy port.");
        else if (form.proxyAuthEnable && form.userName.isEmpty())
            gap = QStringLiteral("Enter the user name for proxy authentication.");
        else if (form.proxyAuthEnable && form.password.isEmpty())
            gap = QStringLiteral("Enter the proxy authentication password.");
    }
    // The alert is written on success too, which clears an older text. If the write below fails,
    // the method returns false with an empty alert, and that tells a failed write from a gap in
    // the form.
    if (alert)
        *alert = gap;
    if (!gap.isEmpty())
        return false;
    // With the proxy off nothing was checked, so the fields are stored as they stand, even half
    // filled.
    QVariantMap settings;
    settings.insert(kProxyEnable, qint64(form.proxyEnable ? 1 : 0));
    settings.insert(kProxyAddress, form.address);
    settings.insert(kProxyPort, form.port);
    settings.insert(kProxyAuthEnable, qint64(form.proxyAuthEnable ? 1 : 0));
    settings.insert(kProxyUserName, form.userName);
    // loadProxySettings and proxyDataFromSettings undo this with decryptedString, so writer and
    // readers must change together.
    settings.insert(kProxyPassword, tessaryExtension::encryptedString(form.password));
    // The proxy may be set before any login made the data folder.
    return PrivateFolder::ensureParentOf(mSettingFilePath) && PropertyList::write(mSettingFilePath, settings);
}

// With no URL passed, no_proxy plays no part in what the fetch button gets.
std::optional<ProxyController::SystemProxy> ProxyController::GetProxySetting() {
    return environmentProxyFor();
}

QString ProxyController::proxySettingsDisabledMessage() {
    return QStringLiteral("Internet proxy settings are currently disabled.");
}

QString ProxyController::applicationName() {
    return TSLocalizedString(QStringLiteral("ApplicationName"));
}

bool ProxyController::isNorvaneApplication() {
    return BrandIdentity::isNorvaneApplication();
}
