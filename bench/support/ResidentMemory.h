#pragma once

#include <QtGlobal>

#include <optional>

// A process's resident size (VmRSS), in MiB; none when its status cannot be read.
class ResidentMemory {
public:
    static std::optional<double> mebibytes(qint64 pid);
    static std::optional<double> ofThisProcess();
};
