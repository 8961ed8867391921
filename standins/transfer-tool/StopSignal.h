#pragma once

// SIGTERM, SIGINT and SIGHUP sent to the tool: they are noted (the handler does nothing else)
// and the run's polling loop stops its transfer the way a cancel does, so that no child is
// left running behind a tool that was told to end.
class StopSignal {
public:
    static void install();
    static bool received();
    // Sleeps the milliseconds away, as a slow server makes the tool wait; false when a stop came
    // meanwhile.
    static bool waitFor(long long milliseconds);
};
