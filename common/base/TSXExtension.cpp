/*
 * Selects processes by program name from the process table's list, then signals each selected pid
 * in turn.
 */
#include "TSXExtension.h"

#include "ProcessTable.h"

#include <QFileInfo>

#include <csignal>
#include <unistd.h>

namespace {

bool isNamed(const ProcessInfo& process, const QString& name) {
    // The short name counts only without an executable path; otherwise the path's last component
    // alone decides.
    if (process.executable.isEmpty())
        return process.name == name;
    return QFileInfo(process.executable).fileName() == name;
}

} // namespace

QList<pid_t> TSXExtension::getAllProcessIDsWithName(const QString& name) {
    QList<pid_t> pids;
    if (name.isEmpty())
        return pids;
    // Leaving out our own pid keeps killAllProcessesWithName from ending its caller.
    const pid_t self = ::getpid();
    for (const ProcessInfo& process : ProcessTable::ownProcesses())
        if (process.pid != self && isNamed(process, name))
            pids.append(process.pid);
    return pids;
}

void TSXExtension::killAllProcessesWithName(const QString& name) {
    for (const pid_t pid : getAllProcessIDsWithName(name))
        ProcessTable::kill(pid, SIGTERM);
}
