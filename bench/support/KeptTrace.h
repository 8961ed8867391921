#pragma once

#include <QString>

// NV_BENCH_KEEP_TRACE names a file that gets a copy of a program's trace log, for a closer look
// after the temporary root it was written in is gone.
class KeptTrace {
public:
    // Copies the trace there, over an earlier copy; nothing when the variable is unset.
    static void keep(const QString& tracePath);
};
