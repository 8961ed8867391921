#pragma once

#include <QUrl>

// The pages where an account is upgraded, opened in the user's browser: the daemon's quota notice
// and the monitor's "Upgrade Account" open the same address, so it is built here once. Brand A's
// page is on its account server and is told the account and its used quota in bytes; brand B's
// is the charging help on its web site, whose configured address already holds the scheme.
class AccountUpgradePage {
public:
    static QUrl upgradePage(const QString& user, double usedMegabytes);
    static QUrl chargingHelpPage();
};
