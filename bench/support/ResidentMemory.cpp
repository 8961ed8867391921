/*
 * Finds the resident size in the kernel's status text, which gives it in kB, hence the division by
 * 1024.
 */
#include "ResidentMemory.h"

#include <QFile>

#include <unistd.h>

std::optional<double> ResidentMemory::mebibytes(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    // From "VmRSS:   2048 kB" the label and padding are cut off, and the first word, 2048, gives
    // 2.0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    // A process that has ended but was not yet waited for has a status without this line.
    return std::nullopt;
}

std::optional<double> ResidentMemory::ofThisProcess() {
    return mebibytes(getpid());
}
