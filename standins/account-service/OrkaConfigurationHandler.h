#pragma once

#include "ServiceAccounts.h"
#include "ServiceReply.h"
#include "ServiceRequest.h"

// The storage platform's account configuration ("/orka/configureAccount", a form post with
// "uid", "pwd", "enctype" and, for a private key, "pvtkey"): it chooses the key an Orka account's
// data is encrypted with. A configured account answers the account details with "cnfgstat" "SET"
// and its key type, and the transfer tool then asks its private key of every run. The key of an
// account is chosen once: another key, or the default key after a private one, is refused.
class OrkaConfigurationHandler {
public:
    explicit OrkaConfigurationHandler(const ServiceAccounts& accounts) : mAccounts(accounts) {}

    ServiceReply configure(const ServiceRequest& request) const;

    static const QByteArray kConfigured;

private:
    const ServiceAccounts& mAccounts;
};
