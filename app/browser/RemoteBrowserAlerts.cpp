/*
 * Turns the end of a remote listing or of a snapshot switch into the text for an alert sheet, with
 * an empty string where no sheet is due.
 */
#include "RemoteBrowserAlerts.h"

#include "RemoteFolderSizeJob.h"

namespace RemoteBrowserAlerts {

QString ofListing(RemoteListingJob::Outcome outcome) {
    switch (outcome) {
    case RemoteListingJob::Outcome::TransportFailure:
        return RemoteListingJob::kRetrieveFailure;
    case RemoteListingJob::Outcome::KeyFailure:
        return kKeyFailure;
    case RemoteListingJob::Outcome::Maintenance:
        return RemoteFolderSizeJob::kMaintenanceAlert;
    case RemoteListingJob::Outcome::ProtocolMismatch:
        return kOlderVersion;
    // The quiet outcomes are spelled out and there is no default label, so a compiler that checks
    // enum switches can point to an outcome added later.
    case RemoteListingJob::Outcome::Listed:
    case RemoteListingJob::Outcome::Cancelled:
        break;
    }
    return {};
}

QString ofSnapshotSwitch(const SnapshotSwitchJob::Result& result, bool brandA,
                         const QString& supportContact) {
    if (result.outcome != SnapshotSwitchJob::Outcome::NotConfigured || brandA)
        return result.alert;
    return QString("Snapshots are not configured for this account. Contact %1 to have them set up.")
        .arg(supportContact);
}

} // namespace RemoteBrowserAlerts
