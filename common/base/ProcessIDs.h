#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <sys/types.h>

// Process lookup by the kernel's short command name, for the checks "is the transfer tool, the
// tunnel or another program of the system still running". Only the running user's own
// processes are ever looked at (see ProcessTable). The kernel keeps at most 15 bytes of a
// name, so a longer name is never equal to a short name.

// Status codes of GetAllPIDsForProcessName.
enum GetPIDStatus : int {
    kGetPIDFound = 0,
    kGetPIDNoMatch = -1,
    kGetPIDMissingArgument = -2,
    kGetPIDTableUnreadable = -3,
    kGetPIDOutOfMemory = -4,
    kGetPIDBufferOverrun = -5,
};

// The running user's processes whose short name equals the name, when the running user is the
// user at the console; none when another user is at the console; a list holding only -1 when
// nobody is at the console.
QList<pid_t> processIDsForName(const QString& name);

// The processes whose short name equals the name and whose effective user's login name is the
// user. Only the running user's processes are looked at, so any other user gets none.
QList<pid_t> processIDsForUserName(const QString& name, const QString& user);

// Fills pids with the running user's processes whose short name agrees with the first 15 bytes
// of processName, and sets *matchCount. Returns kGetPIDFound when at least one was found,
// kGetPIDNoMatch when none, kGetPIDMissingArgument when processName, pids, matchCount is null
// or capacity is 0, kGetPIDTableUnreadable when the process table cannot be read (the error
// number goes to *tableError when given), kGetPIDOutOfMemory (*tableError gets ENOMEM), and
// kGetPIDBufferOverrun when more processes match than the array holds (the array then holds
// the first capacity of them).
int GetAllPIDsForProcessName(const char* processName, pid_t pids[], unsigned int capacity,
                             unsigned int* matchCount, int32_t* tableError);

// The pid when exactly one of the running user's processes has the name; -1 when none,
// several, or the table cannot be read.
pid_t GetPIDForProcessName(const char* processName);
