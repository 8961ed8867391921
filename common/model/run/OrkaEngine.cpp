#include "OrkaEngine.h"

#include "EngineStarts.h"
#include "RunProfile.h"

#include <QFileInfo>

OrkaEngine::OrkaEngine()
    : EngineKind(Traits{.passwordVariable = "ORKA_PASSWORD",
                        .toolWord = "nvorka",
                        .takesKeyFile = true,
                        .readsRateFiles = true,
                        .makesThumbnails = true,
                        .takesProxy = true}) {}

void OrkaEngine::firstStart(EngineStarts& starts, int engine, const QString& list) const {
    starts.startOrkaEngine(engine, list);
}

void OrkaEngine::shareLoad(EngineStarts& starts, NorvaneProcessLib* engine) const {
    starts.shareOrkaLoad(engine);
}

const EngineLayouts& OrkaEngine::layouts(const RunProfile& profile) const {
    return profile.orka;
}

QString OrkaEngine::portOption(const RunProfile& profile, const EngineStart& start) const {
    return profile.fixedOrkaPortOption.isEmpty() ? start.orkaPortOption : profile.fixedOrkaPortOption;
}

// Any stored switch turns the folder on, and only for a list that holds something.
bool OrkaEngine::addsComputerFolder(const EngineStart& start) const {
    return start.multipleComputerSwitch.has_value() && QFileInfo(start.sourceList).size() > 0;
}
