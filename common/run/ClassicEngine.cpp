/*
 * Fills in what EngineKind leaves open for classic accounts: the password variable, the error
 * table, the option layouts, the throttle file and the port. Starting and load sharing are passed
 * back to EngineStarts, so a caller needs no test for the kind of account. EngineKind's
 * commandLine() asks portOption() for the port and, if that is empty, missingPort() for the text
 * that says what was lacking.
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

// Through the tunnel, only the port our own tunnel holds; a key the configuration table has no
// value for comes back as itself: never a port.
QString ClassicEngine::portOption(const RunProfile& profile, const EngineStart& start) const {
    // An empty result means no port; commandLine() then gives up the start. The direct port is not
    // tried in place of a missing tunnel.
    if (start.tunnel)
        return start.tunnelPort.isEmpty() ? QString() : "--port=" + start.tunnelPort;
    const QString port = TSLocalizedString(profile.directPortKey);
    return port.isEmpty() || port == profile.directPortKey ? QString() : "--port=" + port;
}

QString ClassicEngine::missingPort(const RunProfile& profile, const EngineStart& start) const {
    if (start.tunnel)
        return QStringLiteral("the port of a tunnel of this program (none listens)");
    // The text names the configuration key without a value or, if the profile has no key either,
    // the profile's field.
    return profile.directPortKey.isEmpty() ? QStringLiteral("directPortKey") : profile.directPortKey;
}

const RunProfile::ThrottleFile& ClassicEngine::throttleFile(const RunProfile& profile) const {
    return profile.classicThrottle;
}
