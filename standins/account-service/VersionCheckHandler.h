#pragma once

#include "ServiceReply.h"
#include "ServiceRequest.h"
#include "StandinStorage.h"

// The software-update check the monitors of both brands send: is a version newer than the one
// the program runs? The latest version of each application is a setting of the stand-in
// world, kept like the accounts table in a property list of the storage folder,
// "versions.plist": a dictionary from the application's name ("NorvaneforMac",
// "TessaryforMac") to its latest version ("2.0.1"). It is read at each request, so a test
// changes it between requests.
//
// The reply is text: "Y <latest>" when the latest version is newer than the one asked about,
// "N" (with the latest version when one is set) otherwise. A request without "appln" or
// "version", for another application, or with a version that is no dotted number is refused
// with a page that begins with neither letter, which the monitor shows nothing for.
class VersionCheckHandler {
public:
    explicit VersionCheckHandler(const StandinStorage& storage);

    ServiceReply check(const ServiceRequest& request) const;
    QString settingsFile() const;

private:
    StandinStorage mStorage;
};
