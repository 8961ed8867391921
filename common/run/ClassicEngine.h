#pragma once

#include "EngineKind.h"

// The engines of a classic account: the password in "RSYNC_PASSWORD", through the tunnel while
// the run uses it, to the port our own tunnel holds or the module's direct one.
class ClassicEngine : public EngineKind {
public:
    ClassicEngine();
    void firstStart(EngineStarts& starts, int engine, const QString& list) const override;
    void shareLoad(EngineStarts& starts, NorvaneProcessLib* engine) const override;
    const ErrorTable& errorTable() const override;
    std::optional<FailedFileLines::FailedFile> failedFile(const QString& line,
                                                          ErrorClassifier::Column column) const override;
    const RunProfile::ThrottleFile& throttleFile(const RunProfile& profile) const override;

protected:
    const EngineLayouts& layouts(const RunProfile& profile) const override;
    QString portOption(const RunProfile& profile, const EngineStart& start) const override;
    QString missingPort(const RunProfile& profile, const EngineStart& start) const override;
};
