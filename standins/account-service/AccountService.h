#pragma once

#include "AccountDetailsHandler.h"
#include "AccountLookupHandler.h"
#include "FileListingHandler.h"
#include "InstallationCountHandler.h"
#include "NotificationHandler.h"
#include "OrkaConfigurationHandler.h"
#include "RemoteFolderHandler.h"
#include "RequestRouter.h"
#include "ServiceAccounts.h"
#include "ShareHandler.h"
#include "VersionCheckHandler.h"
#include "WebManagementSite.h"

// The account service of the stand-in world: every request path the system sends, each routed
// to its endpoint, answered from the storage folder's accounts table and settings. It knows nothing of
// sockets, so a test can also drive it with ServiceRequest values.
class AccountService {
public:
    AccountService(const StandinStorage& storage, const QString& defaultWebHost);

    ServiceReply answer(const ServiceRequest& request) const;
    QStringList paths() const { return mRouter.paths(); }

private:
    void addAccountRoutes();
    void addListingRoutes();
    void addNotificationRoutes();
    void addShareRoutes();
    void addSoftwareRoutes();
    void addWebManagementRoutes();

    ServiceAccounts mAccounts;
    AccountDetailsHandler mDetails;
    AccountLookupHandler mLookups;
    FileListingHandler mListing;
    RemoteFolderHandler mRemoteFolders;
    NotificationHandler mNotifications;
    ShareHandler mShares;
    OrkaConfigurationHandler mOrkaConfiguration;
    VersionCheckHandler mVersions;
    InstallationCountHandler mInstallations;
    WebManagementSite mWebManagement;
    RequestRouter mRouter;
};
