#pragma once

#include "UninstallPlan.h"

// Hears how a run goes. The runner calls it on the thread it runs on.
class UninstallReport {
public:
    virtual ~UninstallReport() = default;
    // A step was carried out (or recorded); outcome says what came of it.
    virtual void stepDone(const UninstallStep& step, const QString& outcome) = 0;
    // After stepDone, for a step that could not do what it is for; why is for the user.
    virtual void stepFailed(const UninstallStep& /*step*/, const QString& /*why*/) {}
    // A progress step: the bar advances.
    virtual void progress() = 0;
    // The rights were refused: nothing was done, and the reason is for the user.
    virtual void refused(const QString& reason) = 0;
};

// Carries a plan out, from its first step to its last, and returns when done. Long: it runs on a
// job's thread, never on a window's.
class UninstallRunner {
public:
    virtual ~UninstallRunner() = default;
    virtual void run(const UninstallPlan& plan, UninstallReport& report) = 0;
};
