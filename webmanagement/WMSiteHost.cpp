/*
 * Finds the server name kept for an account and, separately, turns a server name into the host
 * name of the web domain by plain text work on its dot-separated labels.
 */
#include "WMSiteHost.h"

#include "DictionaryFile.h"
#include "HostPaths.h"
#include "LogWritter.h"
#include "PathTemplate.h"
#include "StateTextFile.h"
#include "TSLocalizedString.h"

#include <QStringList>

QString WMSiteHost::serverNameOf(const WMUser& user) {
    const QString orkaDetails =
        PathTemplate::fill(HostPaths::expand(TSLocalizedString("OrkaUserDetails")), {user.UserName()});
    // Only the exact text "1" selects the "jspserver" file; a missing key or any other value falls
    // through to the login details.
    if (DictionaryFile(orkaDetails).read().value("isOrkaUser").toString() == QLatin1String("1"))
        return StateTextFile::load(user.RootUserFolder() + "/jspserver").text.trimmed();
    return user.UserInfo().value(user.UserName()).toString();
}

QString WMSiteHost::CGIScripServer(const QString& serverName) {
    const QStringList labels = serverName.split('.');
    const QString first = labels.first();
    QString prefix = QStringLiteral("web");
    if (first != QLatin1String("www")) {
        if (first.size() < 4)
            LogWritter::SharedLogWritter().WriteLogMessage(
                QString("Server name %1 has a first label of under four characters").arg(serverName), true);
        else if (first.at(3) != '1' && first.at(3) != '2')
            prefix += first.mid(3);
    }
    return QString("%1.%2.%3").arg(prefix, kWebDomain, labels.value(2));
}
