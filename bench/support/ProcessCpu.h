#pragma once

#include <QtGlobal>

#include <optional>

// Processor time of another process, from /proc/<pid>/stat: its own and that of the children
// it has waited for, in clock ticks.
class ProcessCpu {
public:
    static std::optional<ProcessCpu> of(qint64 pid);
    static double ticksPerSecond();

    long long selfTicks = 0;
    long long childrenTicks = 0;
};
