#pragma once

#include "ServiceAccounts.h"
#include "ServiceReply.h"
#include "ServiceRequest.h"

// Two requests about a classic account's folders, asked with the storage user and password:
//   the snapshot switch ("enable_snapshots" / "disable_snapshots", "USER" and "PASSWORD"):
//   sets the account's "snapshotsEnabled" and answers "OK"; an account whose entry holds
//   "snapshotReply" gets that text instead, and its setting changes only when the text has no
//   "N" (a server answers "N" when snapshots are not set up for the account, a longer text with
//   "N" when the switch failed); a refused login or an Orka account is such a failure;
//   the folder size ("compute_size.cgi" and its "_long" twin, "user", "pass" and "path"):
//   "<kilobytes, rounded up> <path>" of the files under the folder, a snapshot folder included;
//   a refused login or a path outside the account gets "Invalid path." read as no size.
class RemoteFolderHandler {
public:
    explicit RemoteFolderHandler(const ServiceAccounts& accounts);

    ServiceReply switchSnapshots(const ServiceRequest& request, bool enable) const;
    ServiceReply folderSize(const ServiceRequest& request) const;

    static constexpr const char* kSnapshotReply = "snapshotReply";

private:
    const ServiceAccounts& mAccounts;
};
