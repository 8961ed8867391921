/*
 * Builds percent-encoded queries and form bodies, and checks host names by their form, without
 * looking them up. url() takes its query from formBody(), so both encode alike.
 */
#include "ServiceQuery.h"

#include "TSLocalizedString.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

QByteArray ServiceQuery::formBody(const Items& items) {
    QByteArray body;
    for (const auto& [key, value] : items) {
        // A pair leaves at least "=" in the body, so an empty body means that this is the first
        // pair.
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QString ServiceQuery::url(const QString& scheme, const QString& host, const QString& path,
                          const Items& items) {
    const QString query = QString::fromLatin1(formBody(items));
    return scheme + "://" + host + path + (query.isEmpty() ? QString() : "?" + query);
}

QString ServiceQuery::webHost() {
    return TSLocalizedString("AccountServiceHost");
}

QString ServiceQuery::withoutQueries(const QString& text) {
    // Cuts from "?" to the next blank: "/p?u=a&p=b failed" becomes "/p?... failed".
    static const QRegularExpression query("\\?\\S*");
    return QString(text).replace(query, "?...");
}

bool ServiceQuery::isHostName(const QString& text) {
    // One character, up to 61 in the middle and one at the end make the 63 allowed; a label cannot
    // begin or end with "-".
    static const QRegularExpression label("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$");
    if (text.isEmpty() || text.size() > 253)
        return false;
    // Empty parts are kept, so "a..b" and "a." fail on the empty label.
    const QStringList labels = text.split('.');
    return std::all_of(labels.cbegin(), labels.cend(),
                       [](const QString& part) { return label.match(part).hasMatch(); });
}

bool ServiceQuery::isHostWithPort(const QString& text) {
    const qsizetype colon = text.lastIndexOf(':');
    if (colon < 0)
        return isHostName(text);
    bool numeric = false;
    const int port = text.mid(colon + 1).toInt(&numeric);
    const QString digits = text.mid(colon + 1);
    // toInt() alone would take a sign, as in "+80".
    const bool onlyDigits =
        !digits.isEmpty() && std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); });
    return onlyDigits && numeric && port > 0 && port < 65536 && isHostName(text.left(colon));
}
