/*
 * Wires each request path to a handler method and passes requests through one router. The
 * constructor builds the accounts table, then the handlers on top of it or of the storage, and
 * then fills the router group by group. Answering a request is a lookup in that router, after a
 * possible leading host folder has been taken off. The routes hold references to the handler
 * members, so the service has to stay at the address where it was built for as long as it answers.
 */
#include "AccountService.h"

using Methods = RequestRouter::Methods;
using Brand = AccountDetailsHandler::Brand;

namespace {

// The older scripts (without "_long") serve a W2 account, whose main server begins "www.", and
// the "_long" ones every other: a request to the other script of the pair gets the script's
// refusal. A request naming no known account is left to the handler, which refuses it itself.
RequestRouter::Handler forAccountScript(const ServiceAccounts& accounts, const QByteArray& refusal,
                                        RequestRouter::Handler handler) {
    // The table is captured by reference and must outlive the router. The refusal and the handler
    // are captured by value, because the parameters are gone by the time a request arrives.
    return [&accounts, refusal, handler = std::move(handler)](const ServiceRequest& request) {
        const std::optional<QString> user = request.value("user");
        // The account is looked up for each request, so the decision follows the table as it is
        // then and not as it was when the route was added.
        const std::optional<StandinAccount> account = user ? accounts.find(*user) : std::nullopt;
        const bool w2 = account && account->mainServer().startsWith(QLatin1String("www."));
        // Equal values mean the wrong script of the pair. A W2 account on a "_long" path gives
        // true == true and is refused, and so is any other known account on the plain path, with
        // false == false. The two mixed cases go on to the handler.
        if (account && request.path().contains(QLatin1String("_long")) == w2)
            return ServiceReply::text(refusal);
        return handler(request);
    };
}

} // namespace

// Members are initialised in the order of their declaration, so mAccounts must stay declared ahead
// of the handlers that take a reference to it. The router is complete before the body runs, which
// is why routes can be added here.
AccountService::AccountService(const StandinStorage& storage, const QString& defaultWebHost)
    : mAccounts(storage), mDetails(mAccounts, defaultWebHost), mLookups(mAccounts), mListing(mAccounts),
      mRemoteFolders(mAccounts), mNotifications(storage), mShares(mAccounts), mOrkaConfiguration(mAccounts),
      mVersions(storage), mInstallations(storage), mWebManagement(mAccounts) {
    addAccountRoutes();
    addListingRoutes();
    addNotificationRoutes();
    addShareRoutes();
    addSoftwareRoutes();
    addWebManagementRoutes();
}

// A brand-B agent puts the web-management host in front of the site's paths.
ServiceReply AccountService::answer(const ServiceRequest& request) const {
    // Both conditions are needed: a host folder was taken off, and the rest is a path the
    // web-management site serves. Any other request is routed with its path untouched, so a host
    // folder in front of a "/cgi-bin/" script is not removed.
    if (const std::optional<ServiceRequest> site = request.withoutHostFolder();
        site && WebManagementSite::serves(site->path()))
        return mRouter.route(*site);
    return mRouter.route(request);
}

// Each route captures a const alias of the handler member instead of this, which limits it to the
// handler's const methods. The other groups below follow the same pattern.
void AccountService::addAccountRoutes() {
    const AccountDetailsHandler& details = mDetails;
    // Two paths share one handler method, and the path alone settles the brand; nothing in the
    // query can change it.
    mRouter.add("/cgi-bin/get_norvane_orka_details_xml_ip.cgi", Methods::GetOnly,
                [&details](const ServiceRequest& r) { return details.details(r, Brand::Norvane); });
    mRouter.add("/cgi-bin/get_tswin_orka_details_xml_ip.cgi", Methods::GetOnly,
                [&details](const ServiceRequest& r) { return details.details(r, Brand::Tessary); });
    mRouter.add("/cgi-bin/norvanee_get_tessary_and_norvane_new", Methods::GetOnly,
                [&details](const ServiceRequest& r) { return details.credentialMapping(r); });
    mRouter.add("/cgi-bin/recalculate_mac.cgi", Methods::GetOnly,
                [&details](const ServiceRequest& r) { return details.recalculate(r); });
    mRouter.add("/cgi-bin/get_account_status", Methods::GetOnly,
                [&details](const ServiceRequest& r) { return details.accountStatus(r); });
    mRouter.add("/cgi-bin/get_location_all_webdav", Methods::GetOnly,
                [&details](const ServiceRequest& r) { return details.locationAll(r); });
    mRouter.add("/cgi-bin/get_nvorka_server.pl", Methods::GetOnly,
                [&details](const ServiceRequest& r) { return details.orkaServer(r); });
    mRouter.add("/norvanee/jsp/NVEUpgradeApp.jsp", Methods::GetOnly,
                [&details](const ServiceRequest& r) { return details.upgradePage(r); });
    const AccountLookupHandler& lookups = mLookups;
    mRouter.add("/cgi-bin/norvanee_get_email_tssync_user.cgi", Methods::GetOnly,
                [&lookups](const ServiceRequest& r) { return lookups.emailUsersOfNorvane(r); });
    mRouter.add("/cgi-bin/get_email_user", Methods::GetOnly,
                [&lookups](const ServiceRequest& r) { return lookups.emailUserOfTessary(r); });
    mRouter.add("/cgi-bin/get_user_status", Methods::GetOnly,
                [&lookups](const ServiceRequest& r) { return lookups.userStatus(r); });
    mRouter.add("/cgi-bin/get_subaccount_rootpath.cgi", Methods::GetOnly,
                [&lookups](const ServiceRequest& r) { return lookups.subAccountRoot(r); });
    // This is the one route of the group that takes only POST; the account queries above it are
    // all GET.
    const OrkaConfigurationHandler& configuration = mOrkaConfiguration;
    mRouter.add("/orka/configureAccount", Methods::PostOnly,
                [&configuration](const ServiceRequest& r) { return configuration.configure(r); });
}

// The daemon reads the listing with a GET query, the application posts the same fields as a
// form; both listing script names serve every account. The delete, size and database-listing
// scripts of a pair each serve their own accounts.
void AccountService::addListingRoutes() {
    const FileListingHandler& listing = mListing;
    for (const char* path : {"/cgi-bin/list_files_mac_new.cgi", "/cgi-bin/list_files_mac_new_long.cgi"})
        mRouter.add(path, Methods::GetOrPost,
                    [&listing](const ServiceRequest& r) { return listing.list(r); });
    // The guard wraps the handler, so a request to the wrong script of the pair never reaches
    // prepareListing. Its refusal has no line end, unlike the "Invalid account.\n" of the lookups.
    for (const char* path :
         {"/cgi-bin/localdb_list_files_server.cgi", "/cgi-bin/localdb_list_files_server_long.cgi"})
        mRouter.add(path, Methods::GetOnly,
                    forAccountScript(mAccounts, "Invalid account.", [&listing](const ServiceRequest& r) {
                        return listing.prepareListing(r);
                    }));
    // This script has no "_long" partner, so it is added without the guard and serves every
    // account.
    mRouter.add("/cgi-bin/ldb_file_present.cgi", Methods::GetOnly,
                [&listing](const ServiceRequest& r) { return listing.listingPresence(r); });
    // Two pairs share one handler. In "delete_mac_long_1206.cgi" the marker stands in the middle
    // of the name, which is why the guard searches the whole path for "_long" and not just its
    // end.
    for (const char* path : {"/cgi-bin/delete_mac_1206.cgi", "/cgi-bin/delete_mac_long_1206.cgi",
                             "/cgi-bin/delete.cgi", "/cgi-bin/delete_long.cgi"})
        mRouter.add(path, Methods::GetOnly,
                    forAccountScript(mAccounts, "Invalid account.",
                                     [&listing](const ServiceRequest& r) { return listing.deletePaths(r); }));
    const RemoteFolderHandler& folders = mRemoteFolders;
    // The refusal for the wrong script reads "Invalid path." here, not "Invalid account." as for
    // the other pairs.
    for (const char* path : {"/cgi-bin/compute_size.cgi", "/cgi-bin/compute_size_long.cgi"})
        mRouter.add(path, Methods::GetOnly,
                    forAccountScript(mAccounts, "Invalid path.",
                                     [&folders](const ServiceRequest& r) { return folders.folderSize(r); }));
    // Both paths end in one method, and the flag fixed in each route tells it whether to switch
    // snapshots on or off.
    mRouter.add("/cgi-bin/enable_snapshots", Methods::GetOnly,
                [&folders](const ServiceRequest& r) { return folders.switchSnapshots(r, true); });
    mRouter.add("/cgi-bin/disable_snapshots", Methods::GetOnly,
                [&folders](const ServiceRequest& r) { return folders.switchSnapshots(r, false); });
}

void AccountService::addNotificationRoutes() {
    const NotificationHandler& notifications = mNotifications;
    // Both of these names run the same handler method; only the Unicode path below has one of its
    // own.
    for (const char* path : {"/cgi-bin/Notify_email", "/cgi-bin/Notify_email_norvane"})
        mRouter.add(path, Methods::PostOnly,
                    [&notifications](const ServiceRequest& r) { return notifications.notifyEmail(r); });
    mRouter.add("/cgi-bin/Notify_unicode", Methods::PostOnly,
                [&notifications](const ServiceRequest& r) { return notifications.notifyUnicode(r); });
}

void AccountService::addShareRoutes() {
    const ShareHandler& shares = mShares;
    for (const char* path :
         {"/norvanee/jsp/NorvaneGetContactList.jsp", "/ziroderi/jsp/TessaryGetContactList.jsp"})
        mRouter.add(path, Methods::GetOnly,
                    [&shares](const ServiceRequest& r) { return shares.contactList(r); });
    // All three paths create shares through one method and accept only POST, while the contact
    // lists above are read with GET.
    for (const char* path :
         {"/norvanee/tssjsp/NVORKAGenerateShareNew.jsp", "/ziroderi/tssjsp/TSSGenerateShareNew.jsp",
          "/ziroderi/jsp/TessaryGenerateShareNew.jsp"})
        mRouter.add(path, Methods::PostOnly, [&shares](const ServiceRequest& r) { return shares.share(r); });
}

// One check for both brands' monitors, on the brand-B web site; the query names the brand.
void AccountService::addSoftwareRoutes() {
    const VersionCheckHandler& versions = mVersions;
    // The version check and the installation count go to separate handlers, both of which are
    // built on the storage and not on the accounts table.
    mRouter.add("/cgi-bin/check_version_upgrades_tswin_new.cgi", Methods::GetOnly,
                [&versions](const ServiceRequest& r) { return versions.check(r); });
    const InstallationCountHandler& installations = mInstallations;
    mRouter.add("/cgi-bin/setup_install.cgi", Methods::GetOnly,
                [&installations](const ServiceRequest& r) { return installations.count(r); });
}

void AccountService::addWebManagementRoutes() {
    const WebManagementSite& site = mWebManagement;
    // The paths come from the constants of the same class whose serves() decides in answer()
    // whether a host folder is taken off. A path added here also has to be known to serves(), or
    // requests with a host folder in front will not find it.
    mRouter.add(WebManagementSite::kCheckPath, Methods::GetOnly,
                [&site](const ServiceRequest& r) { return site.check(r); });
    mRouter.add(WebManagementSite::kGetPath, Methods::GetOnly,
                [&site](const ServiceRequest& r) { return site.getCommand(r); });
    mRouter.add(WebManagementSite::kPostPath, Methods::PostOnly,
                [&site](const ServiceRequest& r) { return site.postResult(r); });
}
