#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

// Finding and stopping the system's own helper programs by name, used where the programs
// stop a transfer tool or tunnel they no longer hold a handle to. A process is matched by the
// file name of the program it runs, never by a piece of its command line, and only among the
// running user's own processes. (Running a script file of the desktop's automation language
// has no counterpart here: the programs answer such commands on D-Bus.)
namespace TSXExtension {

// The running user's processes whose executable's file name equals the name (or, when the
// executable cannot be read, whose short name equals it), never this process.
QList<pid_t> getAllProcessIDsWithName(const QString& name);

// Sends SIGTERM to each process of getAllProcessIDsWithName, without waiting for it to end.
void killAllProcessesWithName(const QString& name);

} // namespace TSXExtension
