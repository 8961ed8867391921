#pragma once

#include "UninstallRunner.h"

#include <sys/types.h>

#include <QList>

class Authorization;

// Carries a plan out on the calling thread, step after step: the privileged removals through the
// helper that the first step starts with pkexec, everything else as the user. A step that fails
// is traced and the next one runs; only refused rights end the run before anything is done. A
// stop asked for with SIGTERM ends the run between two steps.
class UninstallExecutor : public UninstallRunner {
public:
    void run(const UninstallPlan& plan, UninstallReport& report) override;

    // SIGTERM to each, then SIGKILL to those still running after two seconds. Own processes only
    // (ProcessTable).
    static void stopProcesses(const QList<pid_t>& pids);

private:
    static QString carryOut(const UninstallStep& step, Authorization* helper);
};
