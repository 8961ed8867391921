#pragma once

#include "RemoteListingJob.h"
#include "SnapshotSwitchJob.h"

#include <QString>

// What the main window tells the user when a remote operation of the browser ends: the alert
// sheet's text, empty for none.
namespace RemoteBrowserAlerts {

inline const QString kKeyFailure = QStringLiteral("Enter a valid encryption key");
inline const QString kOlderVersion = QStringLiteral(
    "You are currently using an older version of the application. Download and install the latest version");

// A listing's failure; a listed or cancelled folder says nothing.
QString ofListing(RemoteListingJob::Outcome outcome);
// A snapshot switch: the job's alert, and for brand B a switch the account was never set up for
// names the support contact; brand A says nothing then.
QString ofSnapshotSwitch(const SnapshotSwitchJob::Result& result, bool brandA, const QString& supportContact);

} // namespace RemoteBrowserAlerts
