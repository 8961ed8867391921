/*
 * Compares the version a caller reports with the latest one configured for its application and
 * answers in one line. The request is validated before the settings file is read, and both
 * versions pass through versionOf(), so only plain dotted numbers are compared.
 */
#include "VersionCheckHandler.h"

#include "PropertyList.h"

#include <QVersionNumber>

namespace {

const QStringList kApplications = {"NorvaneforMac", "TessaryforMac"};

// A version of dotted numbers only: a suffix ("2.0b1") would be compared by chance.
std::optional<QVersionNumber> versionOf(const QString& text) {
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    // The suffix index is where parsing stopped: for "2.0b1" it is 3 while the text has 5
    // characters, so the text is rejected.
    if (version.isNull() || suffix != text.size())
        return std::nullopt;
    return version;
}

ServiceReply refusal(const QByteArray& reason) {
    return {"<html><body>" + reason + "</body></html>\n", "text/html; charset=utf-8",
            ServiceReply::Status::BadRequest};
}

} // namespace

VersionCheckHandler::VersionCheckHandler(const StandinStorage& storage) : mStorage(storage) {}

QString VersionCheckHandler::settingsFile() const {
    return mStorage.root() + "/versions.plist";
}

ServiceReply VersionCheckHandler::check(const ServiceRequest& request) const {
    const std::optional<QString> application = request.value("appln");
    const std::optional<QString> asked = request.value("version");
    if (!application || !asked)
        return refusal("Missing parameter.");
    if (!kApplications.contains(*application))
        return refusal("Unknown application.");
    const std::optional<QVersionNumber> running = versionOf(*asked);
    if (!running)
        return refusal("Malformed version.");
    const QString setting = PropertyList::readDictionary(settingsFile()).value(*application).toString();
    const std::optional<QVersionNumber> latest = versionOf(setting);
    // A latest version that is unset or malformed gives a bare "N", not a refusal, since the
    // request itself was valid.
    if (!latest)
        return ServiceReply::text("N\n");
    // Segments compare as numbers, so "2.0.10" is newer than "2.0.9".
    const QByteArray answer = *latest > *running ? "Y " : "N ";
    return ServiceReply::text(answer + setting.toUtf8() + "\n");
}
