#include "ProcessTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What /proc/<pid>/status says about a process, enough to decide whether it is ours.
struct Status {
    uid_t effectiveUid = 0;
    bool ended = false; // a zombie or a dead task: no longer running, only not yet reaped
};

QByteArray procPath(pid_t pid, const char* entry) {
    return "/proc/" + QByteArray::number(pid) + "/" + entry;
}

// The whole content of a small /proc file; empty when it cannot be read (the process is gone).
QByteArray readProcFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray content;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        content.append(buffer, count);
    }
    ::close(fd);
    return content;
}

std::optional<Status> readStatus(pid_t pid) {
    const QByteArray content = readProcFile(procPath(pid, "status"));
    std::optional<uid_t> effectiveUid;
    bool ended = false;
    for (const QByteArray& line : content.split('\n')) {
        if (line.startsWith("State:")) {
            const QByteArray state = line.mid(6).trimmed();
            ended = state.startsWith('Z') || state.startsWith('X');
        } else if (line.startsWith("Uid:")) {
            // Real, effective, saved and file-system ids, in that order.
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            bool valid = false;
            const uint uid = ids.size() >= 2 ? ids[1].toUInt(&valid) : 0;
            if (valid)
                effectiveUid = uid;
        }
    }
    if (!effectiveUid)
        return std::nullopt;
    return Status{*effectiveUid, ended};
}

// The kernel's short name; the file ends with a line feed that is not part of the name.
QString readShortName(pid_t pid) {
    QByteArray name = readProcFile(procPath(pid, "comm"));
    if (name.endsWith('\n'))
        name.chop(1);
    return QString::fromUtf8(name);
}

// The executable's path. The kernel marks a program file that was removed or replaced while
// running with " (deleted)"; the process still runs the program of that path.
QString readExecutable(pid_t pid) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(procPath(pid, "exe").constData(), target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target))
        return {};
    QByteArray path(target, static_cast<int>(length));
    static const QByteArray deletedMark = " (deleted)";
    if (path.endsWith(deletedMark) && ::access(path.constData(), F_OK) != 0)
        path.chop(deletedMark.size());
    return QFile::decodeName(path);
}

std::optional<ProcessInfo> ownProcess(pid_t pid) {
    const std::optional<Status> status = readStatus(pid);
    if (!status || status->ended || status->effectiveUid != ::geteuid())
        return std::nullopt;
    ProcessInfo info;
    info.pid = pid;
    info.uid = status->effectiveUid;
    info.name = readShortName(pid);
    info.executable = readExecutable(pid);
    return info;
}

// Called directly: the C library's declarations of these lack C linkage in some versions.
int openPidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int sendThroughPidfd(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

std::optional<pid_t> pidOfEntry(const char* entryName) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(entryName, &end, 10);
    if (errno != 0 || end == entryName || *end != '\0' || value < 1 || value > INT_MAX)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

bool runsExecutable(const ProcessInfo& info, const QString& executable) {
    if (executable.isEmpty() || info.executable.isEmpty())
        return false;
    if (QDir::isAbsolutePath(executable))
        return info.executable == QDir::cleanPath(executable);
    return QFileInfo(info.executable).fileName() == executable;
}

// Signals after checking ownership through /proc. Used where pidfds are not available; the pid
// could in theory be reused between the check and the signal.
int checkedKill(pid_t pid, int signal) {
    const std::optional<Status> status = readStatus(pid);
    if (!status) {
        errno = ESRCH;
        return -1;
    }
    if (status->effectiveUid != ::geteuid()) {
        errno = EPERM;
        return -1;
    }
    return ::kill(pid, signal);
}

} // namespace

QList<ProcessInfo> ProcessTable::ownProcesses() {
    QList<ProcessInfo> processes;
    DIR* folder = ::opendir("/proc");
    if (!folder)
        return processes;
    while (const dirent* entry = ::readdir(folder)) {
        const std::optional<pid_t> pid = pidOfEntry(entry->d_name);
        if (!pid)
            continue;
        if (std::optional<ProcessInfo> info = ownProcess(*pid))
            processes.append(std::move(*info));
    }
    ::closedir(folder);
    return processes;
}

QList<pid_t> ProcessTable::pidsForName(const QString& name) {
    QList<pid_t> pids;
    if (name.isEmpty())
        return pids;
    for (const ProcessInfo& info : ownProcesses())
        if (info.name == name)
            pids.append(info.pid);
    return pids;
}

QList<pid_t> ProcessTable::pidsForExecutable(const QString& executable) {
    QList<pid_t> pids;
    for (const ProcessInfo& info : ownProcesses())
        if (runsExecutable(info, executable))
            pids.append(info.pid);
    return pids;
}

bool ProcessTable::isOwnProcess(pid_t pid, const QString& executable) {
    if (pid < 1)
        return false;
    const std::optional<ProcessInfo> info = ownProcess(pid);
    if (!info)
        return false;
    return executable.isEmpty() || runsExecutable(*info, executable);
}

int ProcessTable::kill(pid_t pid, int signal) {
    // 0 and negative pids address process groups or every process: never sent.
    if (pid < 1)
        return 0;
    // The pidfd pins the process: if it ends and its pid is reused after the ownership check,
    // the signal fails with ESRCH instead of reaching the newcomer.
    const int pidfd = openPidfd(pid);
    if (pidfd < 0) {
        if (errno == ESRCH)
            return -1;
        return checkedKill(pid, signal);
    }
    int result = -1;
    const std::optional<Status> status = readStatus(pid);
    if (!status)
        errno = ESRCH;
    else if (status->effectiveUid != ::geteuid())
        errno = EPERM;
    else
        result = sendThroughPidfd(pidfd, signal);
    const int savedErrno = errno;
    ::close(pidfd);
    errno = savedErrno;
    return result;
}
