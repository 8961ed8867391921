#include "ProcessIDs.h"

#include "ConsoleUser.h"
#include "ProcessTable.h"

#include <QByteArray>

#include <cerrno>
#include <dirent.h>
#include <new>
#include <pwd.h>
#include <unistd.h>

namespace {

// The kernel's short command name holds at most this many bytes.
constexpr int shortNameLength = 15;

// A process that is starting may not be in the table yet, so an empty answer is read again.
constexpr int attemptsWhenNoneMatched = 3;

// The login name of the running user; empty when the user database has no entry for it.
QString runningUserLoginName() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

// 0 when /proc can be listed, else the error number.
int processTableError() {
    DIR* folder = ::opendir("/proc");
    if (!folder)
        return errno != 0 ? errno : ENOENT;
    ::closedir(folder);
    return 0;
}

} // namespace

QList<pid_t> processIDsForName(const QString& name) {
    const QString consoleUser = ConsoleUser::name();
    if (consoleUser.isEmpty())
        return {-1};
    if (consoleUser != runningUserLoginName())
        return {};
    QList<pid_t> pids;
    for (int attempt = 0; attempt < attemptsWhenNoneMatched && pids.isEmpty(); ++attempt)
        pids = ProcessTable::pidsForName(name);
    return pids;
}

QList<pid_t> processIDsForUserName(const QString& name, const QString& user) {
    const QString runningUser = runningUserLoginName();
    if (runningUser.isEmpty() || user != runningUser)
        return {};
    return ProcessTable::pidsForName(name);
}

int GetAllPIDsForProcessName(const char* processName, pid_t pids[], unsigned int capacity,
                             unsigned int* matchCount, int32_t* tableError) {
    if (!processName || !pids || capacity == 0 || !matchCount)
        return kGetPIDMissingArgument;
    *matchCount = 0;
    if (const int error = processTableError()) {
        if (tableError)
            *tableError = error;
        return kGetPIDTableUnreadable;
    }
    try {
        const QString wanted = QString::fromUtf8(QByteArray(processName).left(shortNameLength));
        for (const ProcessInfo& process : ProcessTable::ownProcesses()) {
            if (process.pid <= 0 || process.name != wanted)
                continue;
            if (*matchCount >= capacity)
                return kGetPIDBufferOverrun;
            pids[(*matchCount)++] = process.pid;
        }
    } catch (const std::bad_alloc&) {
        if (tableError)
            *tableError = ENOMEM;
        return kGetPIDOutOfMemory;
    }
    return *matchCount > 0 ? kGetPIDFound : kGetPIDNoMatch;
}

pid_t GetPIDForProcessName(const char* processName) {
    pid_t pids[2] = {};
    unsigned int count = 0;
    const int status = GetAllPIDsForProcessName(processName, pids, 2, &count, nullptr);
    return status == kGetPIDFound && count == 1 ? pids[0] : -1;
}
