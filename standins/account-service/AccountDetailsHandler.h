#pragma once

#include "ServiceAccounts.h"
#include "ServiceReply.h"
#include "ServiceRequest.h"

// The account endpoints: details and login (brand A and brand B), the brand-A credential
// mapping, quota recalculation, account status, the two server lookups and the upgrade page.
// Every answer comes from the accounts table at the time of the request. A refusal names its
// reason (missing parameter, unknown user, wrong password), and the account's state (cancelled,
// expired, maintenance) is answered the way each endpoint's callers read it.
class AccountDetailsHandler {
public:
    enum class Brand { Norvane, Tessary };

    // defaultWebHost ("host:port") stands for the main and quota servers of an account that
    // names none.
    AccountDetailsHandler(const ServiceAccounts& accounts, const QString& defaultWebHost);

    ServiceReply details(const ServiceRequest& request, Brand brand) const;
    ServiceReply credentialMapping(const ServiceRequest& request) const;
    ServiceReply recalculate(const ServiceRequest& request) const;
    ServiceReply accountStatus(const ServiceRequest& request) const;
    ServiceReply locationAll(const ServiceRequest& request) const;
    ServiceReply orkaServer(const ServiceRequest& request) const;
    ServiceReply upgradePage(const ServiceRequest& request) const;

private:
    QString mainServer(const StandinAccount& account) const;
    QString quotaServer(const StandinAccount& account) const;
    static QString storageServer(const StandinAccount& account);

    const ServiceAccounts& mAccounts;
    QString mDefaultWebHost;
};
