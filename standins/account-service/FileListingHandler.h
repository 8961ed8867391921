#pragma once

#include "ServiceAccounts.h"
#include "ServiceReply.h"
#include "ServiceRequest.h"

// The classic folder listing ("list_files_mac_new.cgi" and its "_long" twin), asked with the
// storage user and password as a GET query or as a form post. The reply is one record per entry,
// "//<path>|<size>|<yyyy-MM-dd HH:mm:ss UTC>|<octal mode>||", with the path relative to the
// account root; an empty folder is "\n". Names that would break the record form ("|", line
// ends) are left out, as the client could not read them.
//
// It also serves the daemon's whole-account listing: the request that has the server write
// "filelist_final.ldb" into the account (ServerListingWriter), the presence poll ("num=1": the
// listing is under way or done, "num=2": the file is ready; "filelist:yes" / "filelist:no"),
// and the delete requests, which remove the named account paths and answer one
// "unlink /srv/acct/<user>//<path with "//" between components>" line per file removed (every
// file of a removed folder). A wrong password is answered "Invalid account." and never "yes".
class FileListingHandler {
public:
    explicit FileListingHandler(const ServiceAccounts& accounts);

    ServiceReply list(const ServiceRequest& request) const;
    ServiceReply prepareListing(const ServiceRequest& request) const;
    ServiceReply listingPresence(const ServiceRequest& request) const;
    // "path1", "path2", ... (several paths) or "path" (one path).
    ServiceReply deletePaths(const ServiceRequest& request) const;

    static constexpr const char* kNextListingReplyFile = "nextListingReplyFile";

private:
    std::optional<QByteArray> takeStagedReply(const StandinAccount& account) const;

    const ServiceAccounts& mAccounts;
};
