/*
 * Splits a list of paths into delete URLs that share one opening with the script and the account.
 * Each accepted path is encoded, measured, and either added to the open URL, put first in a new
 * one, or set aside as too long. URLs keep the order of the paths.
 */
#include "DeleteUrlBuilder.h"

#include "DeletablePath.h"
#include "ServiceQuery.h"
#include "tessaryExtension.h"

namespace {

constexpr int kPathsPerUrl = 25;

// The encoded path goes in last, because a later arg() would take its "%20" or "%2F" for a marker.
QString parameter(int number, const QString& encoded) {
    return QStringLiteral("&path%1=%2").arg(number).arg(encoded);
}

} // namespace

QString DeleteUrlBuilder::encodedPath(const QString& path) {
    QString placeholders = path;
    placeholders.replace('+', QLatin1String("plus_encode_mac")).replace('&', QLatin1String("and_encode_mac"));
    return tessaryExtension::stringByAddingRFC3875PercentEscapesUsingEncodingForKey(placeholders);
}

DeleteUrlBuilder::Requests DeleteUrlBuilder::build(const QString& user, const QString& password,
                                                   const QString& server, const QStringList& paths,
                                                   int maxLength, bool isW2, const Acceptor& accepts) {
    const QString start =
        ServiceQuery::url(QStringLiteral("https"), server,
                          isW2 ? QStringLiteral("/cgi-bin/delete_mac_1206.cgi")
                               : QStringLiteral("/cgi-bin/delete_mac_long_1206.cgi"),
                          {{QStringLiteral("user"), user}, {QStringLiteral("password"), password}});
    Requests requests;
    QString url = start;
    int count = 0;
    for (const QString& path : paths) {
        if (!(accepts ? accepts(path) : DeletablePath::canDeleteFile(path)))
            continue;
        const QString encoded = encodedPath(path);
        // Measured alone as path 1 and before the open URL is touched, so an oversized path
        // neither closes that URL nor takes a number.
        if (start.size() + parameter(1, encoded).size() >= maxLength) {
            requests.tooLong.append(path);
            continue;
        }
        // Measuring with the real number matters: "&path10=" is one character longer than
        // "&path9=". After a split the path becomes path 1 of the new URL, which the check above
        // showed to fit.
        if (count == kPathsPerUrl || url.size() + parameter(count + 1, encoded).size() >= maxLength) {
            requests.urls.append(url);
            url = start;
            count = 0;
        }
        url += parameter(++count, encoded);
    }
    // Without this check, a list with no accepted path would give a URL that names nothing to
    // delete.
    if (count > 0)
        requests.urls.append(url);
    return requests;
}
