#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Addresses of the account service's scripts: the scheme, a configured host ("name" or
// "name:port"), the script path and its query, every value percent-encoded (so "+", "&" and
// "=" in a password reach the service as they are).
class ServiceQuery {
public:
    using Items = QList<QPair<QString, QString>>;

    static QString url(const QString& scheme, const QString& host, const QString& path, const Items& items);
    // The brand's web host, where the account scripts live.
    static QString webHost();

    // An error text with the queries of any address in it left out, since they carry passwords.
    static QString withoutQueries(const QString& text);

    // A host name as a server reply may give one: letters, digits, "-" and "." in labels of at
    // most 63 characters, 253 in all.
    static bool isHostName(const QString& text);
    // A host name with an optional ":port" (1 to 65535).
    static bool isHostWithPort(const QString& text);
};
