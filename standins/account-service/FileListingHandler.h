#pragma once

#include "ServiceAccounts.h"
#include "ServiceReply.h"
#include "ServiceRequest.h"

// The classic folder listing ("list_files_mac_new.cgi" and its "_long" twin), asked with the
// storage user and password as a GET query or as a form post. The reply is one record per entry,
// "//<path>|<size>|<yyyy-MM-dd HH:mm:ss UTC>|<octal mode>||", with the path relative to the
// account root; an empty folder is "\n". Names that would break the record form ("|", line
// ends) are left out, as the client could not read them.
class FileListingHandler {
public:
    explicit FileListingHandler(const ServiceAccounts& accounts);

    ServiceReply list(const ServiceRequest& request) const;

private:
    const ServiceAccounts& mAccounts;
};
