#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The service's fixed host roles, read from the configuration table: the quota servers and
// the web hosts that serve them (pairs in the same order), the WebDAV host, the main web
// host that answers in its place, and the web hosts whose file listings are made on the
// WebDAV host. Used by the daemon's account look-ups and its server listing; a table without
// these keys maps nothing.
class ServiceHosts {
public:
    struct StorageServers {
        QString webStorage;
        QString quota;
    };

    // The quota server paired with a web host, or an empty string.
    static QString quotaServerForWebHost(const QString& webHost);
    // The web host paired with a quota server, or an empty string.
    static QString webHostForQuotaServer(const QString& quotaServer);
    // The web server to use for one a look-up returned: the WebDAV host is served by the
    // main web host; any other host stays.
    static QString webServerFor(const QString& lookedUpServer);
    // The host that makes a user's file listing: the WebDAV host for the service's own web
    // hosts, the user's server otherwise.
    static QString listingHostFor(const QString& serverAddress);
    // The host that tells a user's creation date: the account web host (plain HTTP) in place of
    // brand B's main web host, which does not answer it; any other main server itself.
    static QString userStatusHostFor(const QString& mainServer);
    // The web-storage and quota servers that one of brand B's main web hosts stands for (three
    // rows of the table, in the same order; a row may name one server for both); nothing for any
    // other host.
    static std::optional<StorageServers> storageServersForMainHost(const QString& mainHost);

private:
    static QStringList hostList(const char* key);
    static QString host(const char* key);
};
