/*
 * Walks the plan once, noting each step's description and telling the report about it; no step is
 * ever reported as failed.
 */
#include "DryRunRunner.h"

void DryRunRunner::run(const UninstallPlan& plan, UninstallReport& report) {
    mRecord.clear();
    for (const UninstallStep& step : plan.steps()) {
        mRecord.append(step.describe());
        if (step.kind == UninstallStep::Kind::Progress)
            report.progress();
        else
            report.stepDone(step, "recorded");
    }
}
