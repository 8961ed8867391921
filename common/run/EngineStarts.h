#pragma once

#include <QString>

class NorvaneProcessLib;

// The ways a run starts its engines, one per engine kind. The run's owner implements them; the
// run's engine kind picks its own, so the run never asks which kind the account has.
class EngineStarts {
public:
    virtual ~EngineStarts() = default;
    // The engine's first list of the run.
    virtual void startClassicEngine(int engine, const QString& list) = 0;
    virtual void startOrkaEngine(int engine, const QString& list) = 0;
    // The engine again, on the list that was handed over to it.
    virtual void shareClassicLoad(NorvaneProcessLib* engine) = 0;
    virtual void shareOrkaLoad(NorvaneProcessLib* engine) = 0;
};
