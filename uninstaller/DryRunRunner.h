#pragma once

#include "UninstallRunner.h"

#include <QStringList>

// Records each step of the plan, in order, instead of carrying it out: what a run would do, to
// be read before a run or compared with what is expected. Nothing is started, signalled,
// written or removed.
class DryRunRunner : public UninstallRunner {
public:
    void run(const UninstallPlan& plan, UninstallReport& report) override;
    // One line per step (UninstallStep::describe), kept from the last run.
    const QStringList& record() const { return mRecord; }

private:
    QStringList mRecord;
};
