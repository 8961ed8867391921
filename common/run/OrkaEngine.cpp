/*
 * Supplies what EngineKind leaves to each kind of engine: the constructor fixes the traits, and
 * the overrides pick the Orka members of the profile, the error tables and the line reader.
 * Starting goes the other way, back to the run's owner through EngineStarts.
 */
#include "OrkaEngine.h"

#include "EngineStarts.h"
#include "ErrorTables.h"
#include "FailedFileLines.h"
#include "RunProfile.h"

// usesTunnel is not named and so stays false; the named members must keep the order in which
// Traits declares them.
OrkaEngine::OrkaEngine()
    : EngineKind(Traits{.passwordVariable = "ORKA_PASSWORD",
                        .toolWord = "nvorka",
                        .takesKeyFile = true,
                        .readsRateFiles = true,
                        .makesThumbnails = true,
                        .takesProxy = true,
                        .speaksOrkaProtocol = true,
                        .restoresFromRoot = true,
                        .summaryKey = ErrorTables::orkaSummaryKey()}) {}

void OrkaEngine::firstStart(EngineStarts& starts, int engine, const QString& list) const {
    starts.startOrkaEngine(engine, list);
}

void OrkaEngine::shareLoad(EngineStarts& starts, NorvaneProcessLib* engine) const {
    starts.shareOrkaLoad(engine);
}

const ErrorTable& OrkaEngine::errorTable() const {
    return ErrorTables::orka();
}

std::optional<FailedFileLines::FailedFile> OrkaEngine::failedFile(const QString& line,
                                                                  ErrorClassifier::Column) const {
    return FailedFileLines::orkaFile(line);
}

const EngineLayouts& OrkaEngine::layouts(const RunProfile& profile) const {
    return profile.orka;
}

// The profile's fixed option wins over the run's own; when both are empty the result is empty,
// which stands for a missing port.
QString OrkaEngine::portOption(const RunProfile& profile, const EngineStart& start) const {
    return profile.fixedOrkaPortOption.isEmpty() ? start.orkaPortOption : profile.fixedOrkaPortOption;
}

const RunProfile::ThrottleFile& OrkaEngine::throttleFile(const RunProfile& profile) const {
    return profile.orkaThrottle;
}
