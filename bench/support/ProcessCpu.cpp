#include "ProcessCpu.h"

#include <QFile>
#include <QList>

#include <unistd.h>

std::optional<ProcessCpu> ProcessCpu::of(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces: the fields are counted from after its parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    ProcessCpu cpu;
    cpu.selfTicks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    cpu.childrenTicks = fields.value(13).toLongLong() + fields.value(14).toLongLong();
    return cpu;
}

double ProcessCpu::ticksPerSecond() {
    return double(sysconf(_SC_CLK_TCK));
}
