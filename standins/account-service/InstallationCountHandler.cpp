/*
 * Adds one to an application's count in a shared property list and answers "OK". The file lock
 * spans both the read and the write, since two overlapping requests would otherwise store the same
 * number.
 */
#include "InstallationCountHandler.h"

#include "FileLock.h"
#include "PropertyList.h"

InstallationCountHandler::InstallationCountHandler(const StandinStorage& storage) : mStorage(storage) {}

QString InstallationCountHandler::countsFile() const {
    return mStorage.root() + "/installations.plist";
}

ServiceReply InstallationCountHandler::count(const ServiceRequest& request) const {
    const std::optional<QString> application = request.value("app");
    if (!application || application->isEmpty())
        return {"<html><body>Missing parameter.</body></html>\n", "text/html; charset=utf-8",
                ServiceReply::Status::BadRequest};
    // Two installations may report at once.
    FileLock lock(countsFile());
    // After five seconds without the lock the request is refused and nothing is counted.
    if (lock.lock(std::chrono::seconds(5)) != FileLock::Result::Acquired)
        return {"Busy\n", "text/plain; charset=utf-8", ServiceReply::Status::BadRequest};
    QVariantMap counts = PropertyList::readDictionary(countsFile());
    // A name not yet in the dictionary reads as 0, so its first report stores 1.
    counts.insert(*application, counts.value(*application).toInt() + 1);
    PropertyList::write(countsFile(), counts);
    return ServiceReply::text("OK\n");
}
