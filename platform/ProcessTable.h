#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

// One process of the running user, as /proc shows it.
struct ProcessInfo {
    pid_t pid = 0;
    uid_t uid = 0;      // effective user id
    QString name;       // the kernel's short command name (at most 15 characters)
    QString executable; // the resolved path of the executable; empty when it cannot be read
};

// The process table of this machine, limited to the running user's own processes: the
// system never looks at, nor signals, a process of another user. Programs are matched by
// their executable (path or file name) or by the kernel's short name, never by a substring
// of a command line.
class ProcessTable {
public:
    // Every process whose effective user is the running user.
    static QList<ProcessInfo> ownProcesses();
    // Own processes whose short command name equals the name exactly.
    static QList<pid_t> pidsForName(const QString& name);
    // Own processes whose executable is the given absolute path, or, for a bare file name,
    // whose executable's file name equals it.
    static QList<pid_t> pidsForExecutable(const QString& executable);
    // True when the pid is an own process (and, when an executable is given, runs it).
    static bool isOwnProcess(pid_t pid, const QString& executable = QString());
    // kill(2) of an own process; -1 with errno EPERM for any other, 0 without sending for
    // a pid below 1.
    static int kill(pid_t pid, int signal);
};
