#pragma once

#include "UninstallRunner.h"

#include <sys/types.h>

#include <QList>

class Authorization;

// Carries a plan out on the calling thread, step after step: the privileged removals through the
// helper that the first step starts with pkexec, everything else as the user. A step that fails
// (a unit systemctl could not disable, a file the helper or the user could not remove, a request
// not written) is traced, reported as failed with its reason, and the next one runs; only refused
// rights end the run before anything is done. A stop asked for with SIGTERM ends the run between
// two steps.
class UninstallExecutor : public UninstallRunner {
public:
    void run(const UninstallPlan& plan, UninstallReport& report) override;

    // SIGTERM to each, then SIGKILL to those still running after two seconds. Own processes only
    // (ProcessTable).
    static void stopProcesses(const QList<pid_t>& pids);

private:
    // What came of a step; failed when it could not do what it is for.
    struct Outcome {
        QString text;
        bool failed = false;
    };
    static Outcome carryOut(const UninstallStep& step, Authorization* helper);
    static Outcome removeUserPath(const QString& path);
};
