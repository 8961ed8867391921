#pragma once

#include "ServiceAccounts.h"
#include "ServiceReply.h"
#include "ServiceRequest.h"

// The service's look-ups without a password: the account names registered for an e-mail address
// (account key "email"), in brand A's form ("Not found", or the names separated by blanks) and
// brand B's (empty, "too many rows", or the one name), a user's creation record (account key
// "created", "yyyy-MM-dd HH:mm:ss" in UTC) and the root of a sub-account on the server (account
// key "subAccountRoot"; a main account's root is its own home folder).
class AccountLookupHandler {
public:
    explicit AccountLookupHandler(const ServiceAccounts& accounts) : mAccounts(accounts) {}

    ServiceReply emailUsersOfNorvane(const ServiceRequest& request) const;
    ServiceReply emailUserOfTessary(const ServiceRequest& request) const;
    ServiceReply userStatus(const ServiceRequest& request) const;
    ServiceReply subAccountRoot(const ServiceRequest& request) const;

private:
    QStringList namesForAddress(const ServiceRequest& request) const;

    const ServiceAccounts& mAccounts;
};
