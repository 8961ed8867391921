#pragma once

// Processor time, user and system, of this process (RUSAGE_SELF) or of its children that have
// ended (RUSAGE_CHILDREN), in seconds.
class ProcessorClock {
public:
    static double seconds(int who);
};
