/*
 * Gives a run the answers that are particular to the rsync engine, mostly by forwarding to the
 * classic starts, error table, line parser and profile entries. The port is the one value worked
 * out here: portKey() picks the key for the route, portOption() turns it into an argument, and
 * missingPort() names what was lacking.
 */
#include "ClassicEngine.h"

#include "EngineStarts.h"
#include "ErrorTables.h"
#include "FailedFileLines.h"
#include "RunProfile.h"
#include "TSLocalizedString.h"

ClassicEngine::ClassicEngine()
    : EngineKind(Traits{.passwordVariable = "RSYNC_PASSWORD", .toolWord = "rsync", .usesTunnel = true}) {}

void ClassicEngine::firstStart(EngineStarts& starts, int engine, const QString& list) const {
    starts.startClassicEngine(engine, list);
}

void ClassicEngine::shareLoad(EngineStarts& starts, NorvaneProcessLib* engine) const {
    starts.shareClassicLoad(engine);
}

const ErrorTable& ClassicEngine::errorTable() const {
    return ErrorTables::classic();
}

std::optional<FailedFileLines::FailedFile> ClassicEngine::failedFile(const QString& line,
                                                                     ErrorClassifier::Column column) const {
    return FailedFileLines::classicFile(line, column);
}

const EngineLayouts& ClassicEngine::layouts(const RunProfile& profile) const {
    return profile.classic;
}

QString ClassicEngine::portKey(const RunProfile& profile, const EngineStart& start) {
    return start.tunnel ? profile.tunnelPortKey : profile.directPortKey;
}

// A key the configuration table has no value for comes back as itself: never a port.
QString ClassicEngine::portOption(const RunProfile& profile, const EngineStart& start) const {
    const QString key = portKey(profile, start);
    const QString port = TSLocalizedString(key);
    // A table value of "8730" gives "--port=8730"; an empty result means there is no usable port.
    return port.isEmpty() || port == key ? QString() : "--port=" + port;
}

QString ClassicEngine::missingPort(const RunProfile& profile, const EngineStart& start) const {
    const QString key = portKey(profile, start);
    // A key that is set is named itself, since its value is what is missing. With no key at all,
    // the name of the empty profile field is given instead.
    if (!key.isEmpty())
        return key;
    return start.tunnel ? QStringLiteral("tunnelPortKey") : QStringLiteral("directPortKey");
}

const RunProfile::ThrottleFile& ClassicEngine::throttleFile(const RunProfile& profile) const {
    return profile.classicThrottle;
}
