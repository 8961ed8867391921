/*
 * Builds the request for a sub-account's folder on the server and cuts the sub-account's root out
 * of the reply.
 */
#include "SubaccountRoot.h"

#include <QStringList>
#include <QUrlQuery>

namespace {

// Counted from zero, with the empty text before a leading "/" as component 0: "/a/b/c/d/sub/x" has
// "sub" at 5 and gives "/sub/".
constexpr qsizetype kNameComponent = 5;

} // namespace

QUrl SubaccountRoot::url(const QString& webDavServer, const QString& user) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Takes "host:port" as well as a bare host.
    url.setAuthority(webDavServer);
    url.setPath(QStringLiteral("/cgi-bin/get_subaccount_rootpath.cgi"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("user"), user);
    url.setQuery(query);
    return url;
}

QString SubaccountRoot::fromReply(const QByteArray& reply) {
    const QString text = QString::fromUtf8(reply).trimmed();
    if (text.isEmpty() || text == QLatin1String("Invalid account."))
        return QString();
    const QStringList components = text.split('/');
    if (components.size() <= kNameComponent)
        return QStringLiteral("/");
    return QString("/%1/").arg(components.at(kNameComponent));
}
