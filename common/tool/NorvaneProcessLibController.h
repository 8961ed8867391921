#pragma once

#include <QString>

class NorvaneProcessLib;

// What the owner of a child-process wrapper hears from it. Every message arrives on the thread
// that started the child (the main thread in every program of the system).
class NorvaneProcessLibController {
public:
    virtual ~NorvaneProcessLibController() = default;

    // Standard-output text: one or more whole lines, each ended by a line feed.
    virtual void updateProgress(const QString& text, NorvaneProcessLib* engine) = 0;
    // Standard-error text as it was read, not cut into lines.
    virtual void getError(const QString& text, NorvaneProcessLib* engine) = 0;
    // Part of the protocol for owners that want it; the wrapper itself never sends it.
    virtual void processStartedOfEngine(NorvaneProcessLib* engine) = 0;
    // The engine has ended (or could not be started) and may be started again; sent once per
    // start, about a second after the child's end.
    virtual void processFinishedOfEngine(NorvaneProcessLib* engine) = 0;
};
