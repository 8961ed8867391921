/*
 * Describes the Orka engine to code that works with an EngineKind: its traits are fixed at
 * construction and the overrides forward to shared helpers. Starts go to EngineStarts and error
 * texts to ErrorClassifier. Layouts come from the run's profile, which can also fix the port.
 */
#include "OrkaEngine.h"

#include "EngineStarts.h"
#include "RunProfile.h"

// Designated initialisers must keep the order in which Traits declares its members; a trait left
// out keeps its default.
OrkaEngine::OrkaEngine()
    : EngineKind(Traits{.passwordVariable = "ORKA_PASSWORD",
                        .toolWord = "nvorka",
                        .takesKeyFile = true,
                        .readsRateFiles = true,
                        .makesThumbnails = true,
                        .reportsAccountState = true,
                        .takesProxy = true,
                        .ratesAsShare = true,
                        .throttleFileKey = "BandwidthThrottleFilePathForOrka",
                        .speaksOrkaProtocol = true}) {}

void OrkaEngine::firstStart(EngineStarts& starts, int engine, const QString& list) const {
    starts.startOrkaEngine(engine, list);
}

void OrkaEngine::shareLoad(EngineStarts& starts, NorvaneProcessLib* engine) const {
    starts.shareOrkaLoad(engine);
}

ErrorClassifier::Verdict OrkaEngine::classifyError(const QString& text, int status,
                                                   ErrorClassifier::Source source,
                                                   bool underMaintenance) const {
    return ErrorClassifier::orka(text, status, source, underMaintenance);
}

std::optional<QString> OrkaEngine::failedFileReport(const QString& line) const {
    return ErrorClassifier::orkaFailedFile(line);
}

// The result refers into the profile and must not outlive it.
const EngineLayouts& OrkaEngine::layouts(const RunProfile& profile) const {
    return profile.orka;
}

// The profile's fixed option wins; the start's own is used when that is empty.
QString OrkaEngine::portOption(const RunProfile& profile, const EngineStart& start) const {
    return profile.fixedOrkaPortOption.isEmpty() ? start.orkaPortOption : profile.fixedOrkaPortOption;
}
