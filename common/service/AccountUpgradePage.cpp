/*
 * Builds two browser addresses, one through ServiceQuery and one from the localized web site
 * address.
 */
#include "AccountUpgradePage.h"

#include "ServiceQuery.h"
#include "TSLocalizedString.h"

namespace {

constexpr double kBytesPerMegabyte = 1048576;

} // namespace

QUrl AccountUpgradePage::upgradePage(const QString& user, double usedMegabytes) {
    // A usedMegabytes of 1.5 goes out as "1572864.000000", six decimals included.
    return QUrl(ServiceQuery::url(
        "https", ServiceQuery::webHost(), "/norvanee/jsp/NVEUpgradeApp.jsp",
        {{"username", user}, {"quota", QString::asprintf("%lf", usedMegabytes * kBytesPerMegabyte)}}));
}

QUrl AccountUpgradePage::chargingHelpPage() {
    QUrl page(TSLocalizedString("WebSiteAddress"));
    page.setPath("/charginghelp_new.htm");
    return page;
}
