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

const EngineLayouts& ClassicEngine::layouts(const RunProfile& profile) const {
    return profile.classic;
}

QString ClassicEngine::portOption(const RunProfile& profile, const EngineStart& start) const {
    return "--port=" + TSLocalizedString(start.tunnel ? profile.tunnelPortKey : profile.directPortKey);
}

// The switch is on only when it says so.
bool ClassicEngine::addsComputerFolder(const EngineStart& start) const {
    return start.multipleComputerSwitch == QStringLiteral("1");
}
