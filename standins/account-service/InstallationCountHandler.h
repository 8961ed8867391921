#pragma once

#include "ServiceReply.h"
#include "ServiceRequest.h"
#include "StandinStorage.h"

// The installation count a freshly installed application reports once: each request adds one to
// the count of the application it names ("app"), kept in "installations.plist" of the storage
// folder, a dictionary from the application's name to its count, so that a test reads how often
// each was counted. A request without a name is refused and counts nothing.
class InstallationCountHandler {
public:
    explicit InstallationCountHandler(const StandinStorage& storage);

    ServiceReply count(const ServiceRequest& request) const;
    QString countsFile() const;

private:
    StandinStorage mStorage;
};
