#pragma once

#include "NorvaneProcessLibController.h"

// The owner of engines whose output and end the test does not follow.
class SilentEngineOwner : public NorvaneProcessLibController {
public:
    void updateProgress(const QString&, NorvaneProcessLib*) override {}
    void getError(const QString&, NorvaneProcessLib*) override {}
    void processStartedOfEngine(NorvaneProcessLib*) override {}
    void processFinishedOfEngine(NorvaneProcessLib*) override {}
};
