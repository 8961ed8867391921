#pragma once

#include "EngineKind.h"

// The engines of an Orka account: the password in "ORKA_PASSWORD", never through the tunnel, with
// the proxy's own password in the child's environment.
class OrkaEngine : public EngineKind {
public:
    OrkaEngine();
    void firstStart(EngineStarts& starts, int engine, const QString& list) const override;
    void shareLoad(EngineStarts& starts, NorvaneProcessLib* engine) const override;
    const ErrorTable& errorTable() const override;
    std::optional<FailedFileLines::FailedFile> failedFile(const QString& line,
                                                          ErrorClassifier::Column column) const override;
    const RunProfile::ThrottleFile& throttleFile(const RunProfile& profile) const override;

protected:
    const EngineLayouts& layouts(const RunProfile& profile) const override;
    QString portOption(const RunProfile& profile, const EngineStart& start) const override;
};
