#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Addresses of the account service's scripts and the bodies of its form posts: the scheme, a
// configured host ("name" or "name:port"), the script path and its query or form, every name and
// value percent-encoded (so "+", "&", "=" and "%" reach the service as they were typed, where a
// form decoder would read a bare "+" as a blank and "%41" as "A"). The daemon, the monitor and the
// application build every query and form here.
class ServiceQuery {
public:
    using Items = QList<QPair<QString, QString>>;

    static QString url(const QString& scheme, const QString& host, const QString& path, const Items& items);
    // "name=value&..." in UTF-8, for a body of type application/x-www-form-urlencoded.
    static QByteArray formBody(const Items& items);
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
