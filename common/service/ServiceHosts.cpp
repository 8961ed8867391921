/*
 * Answers host questions from rows of the configuration table, each read afresh on every call.
 * Rows that belong together are matched by position: the index found in one list picks the entry
 * of the other. A host that no row covers comes back unchanged, or as an empty result where a
 * partner was asked for.
 */
#include "ServiceHosts.h"

#include "TSLocalizedString.h"

namespace {

// The table answers a missing key with the key itself; a key that is not a value is no host.
QString configuredValue(const char* key) {
    const QString value = TSLocalizedString(QString::fromLatin1(key));
    return value == QLatin1String(key) ? QString() : value.trimmed();
}

} // namespace

QStringList ServiceHosts::hostList(const char* key) {
    // An unset key gives an empty list, since the split of an empty string leaves no parts.
    return configuredValue(key).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString ServiceHosts::host(const char* key) {
    return configuredValue(key);
}

QString ServiceHosts::quotaServerForWebHost(const QString& webHost) {
    const QStringList quota = hostList("QuotaServerHosts");
    const qsizetype index = hostList("QuotaWebHosts").indexOf(webHost);
    // The lists may differ in length: with three web hosts and two quota servers, the third web
    // host has index 2, which is not below 2, and gets an empty string.
    return index >= 0 && index < quota.size() && !webHost.isEmpty() ? quota.at(index) : QString();
}

QString ServiceHosts::webHostForQuotaServer(const QString& quotaServer) {
    const QStringList web = hostList("QuotaWebHosts");
    const qsizetype index = hostList("QuotaServerHosts").indexOf(quotaServer);
    return index >= 0 && index < web.size() && !quotaServer.isEmpty() ? web.at(index) : QString();
}

QString ServiceHosts::webServerFor(const QString& lookedUpServer) {
    const QString webDav = host("WebDAVHost");
    const QString replacement = host("WebDAVReplacementHost");
    // With either key unset the looked-up server stays; the check on webDav also keeps an empty
    // server from matching an unset key.
    return !webDav.isEmpty() && !replacement.isEmpty() && lookedUpServer == webDav ? replacement
                                                                                   : lookedUpServer;
}

QString ServiceHosts::listingHostFor(const QString& serverAddress) {
    const QString webDav = host("WebDAVHost");
    return !webDav.isEmpty() && !serverAddress.isEmpty() &&
                   hostList("ListingWebHosts").contains(serverAddress)
               ? webDav
               : serverAddress;
}

QString ServiceHosts::userStatusHostFor(const QString& mainServer) {
    const QString mainWebHost = host("MainWebHost");
    const QString accountHost = host("AccountServiceHttpHost");
    return !mainWebHost.isEmpty() && !accountHost.isEmpty() && mainServer == mainWebHost ? accountHost
                                                                                         : mainServer;
}

std::optional<ServiceHosts::StorageServers> ServiceHosts::storageServersForMainHost(const QString& mainHost) {
    const QStringList webStorage = hostList("MainWebHostStorageServers");
    const QStringList quota = hostList("MainWebHostQuotaServers");
    const qsizetype index = hostList("MainWebHosts").indexOf(mainHost);
    // A host counts only when both other rows reach its position, so a caller never gets half a
    // pair.
    if (mainHost.isEmpty() || index < 0 || index >= webStorage.size() || index >= quota.size())
        return std::nullopt;
    return StorageServers{webStorage.at(index), quota.at(index)};
}
