#include "ClassicEngine.h"

#include "EngineStarts.h"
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

ErrorClassifier::Verdict ClassicEngine::classifyError(const QString& text, int status,
                                                      ErrorClassifier::Source source, bool) const {
    return ErrorClassifier::classic(text, status, source);
}

std::optional<QString> ClassicEngine::failedFileReport(const QString& line) const {
    return ErrorClassifier::classicFailedFile(line);
}

const EngineLayouts& ClassicEngine::layouts(const RunProfile& profile) const {
    return profile.classic;
}

QString ClassicEngine::portOption(const RunProfile& profile, const EngineStart& start) const {
    return "--port=" + TSLocalizedString(start.tunnel ? profile.tunnelPortKey : profile.directPortKey);
}
