#include "TSUtility.h"

#include "ConsoleUser.h"
#include "HostPaths.h"
#include "ProcessTable.h"

#include <QFile>
#include <QMutex>

#include <csignal>
#include <cstring>
#include <utmpx.h>

// The system and its users: who is at the console, which system runs, and this user's programs.

namespace {

// The value of one key of an os-release file, without its quotes; empty when absent.
QString osReleaseValue(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QString prefix = key + "=";
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(prefix))
            continue;
        QString value = line.mid(prefix.size());
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

// A login on a seat or a text console; remote and terminal-window logins ("pts/3") are not at
// the console.
bool isConsoleLine(const QByteArray& line) {
    return line.startsWith("tty") || line.startsWith("seat") || line.startsWith(":") || line == "console";
}

QByteArray fixedField(const char* field, std::size_t size) {
    return QByteArray(field, qsizetype(strnlen(field, size)));
}

// utmpxname() and getutxent() work on one process-wide record file.
QMutex gLoginRecordsLock;

} // namespace

QString TSUtility::currentConsoleUserName() {
    const QString name = ConsoleUser::name();
    return name.isEmpty() ? QString() : name;
}

QString TSUtility::lastConsoleUserName() {
    const QByteArray records = QFile::encodeName(HostPaths::underRoot("/var/log/wtmp"));
    QMutexLocker lock(&gLoginRecordsLock);
    if (::utmpxname(records.constData()) != 0)
        return QString();
    ::setutxent();
    QByteArray latestUser;
    qint64 latestMicroseconds = -1;
    while (const utmpx* record = ::getutxent()) {
        if (record->ut_type != USER_PROCESS)
            continue;
        const QByteArray user = fixedField(record->ut_user, sizeof record->ut_user);
        if (user.isEmpty() || !isConsoleLine(fixedField(record->ut_line, sizeof record->ut_line)))
            continue;
        const qint64 microseconds = qint64(record->ut_tv.tv_sec) * 1000000 + record->ut_tv.tv_usec;
        // The records are appended in time order, so a later record wins a tie.
        if (microseconds >= latestMicroseconds) {
            latestMicroseconds = microseconds;
            latestUser = user;
        }
    }
    ::endutxent();
    ::utmpxname(UTMPX_FILE);
    return QString::fromLocal8Bit(latestUser);
}

QString TSUtility::operatingSystemName() {
    return osReleaseValue(HostPaths::underRoot("/etc/os-release"), "NAME");
}

QString TSUtility::operatingSystemVersion() {
    const QString file = HostPaths::underRoot("/etc/os-release");
    const QString version = osReleaseValue(file, "VERSION_ID");
    return version.isEmpty() ? osReleaseValue(file, "PRETTY_NAME") : version;
}

QString TSUtility::MacOSVersionWithBugfix() {
    QString version = osReleaseValue(HostPaths::underRoot("/etc/os-release"), "VERSION_ID");
    if (version.isEmpty())
        version = osReleaseValue(HostPaths::underRoot("/usr/lib/os-release"), "VERSION_ID");
    const QStringList parts = version.split('.');
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        const int number = parts.at(i).toInt(&ok);
        numbers[i] = ok ? number : 0;
    }
    return QString::asprintf("%d.%d.%d", numbers[0], numbers[1], numbers[2]);
}

bool TSUtility::isApplicationRunningForUser(const QString& name, const QString& user) {
    if (name.isEmpty() || user.isEmpty())
        return false;
    // Another user's processes are hidden from us; "running" keeps a caller from starting a
    // second copy.
    if (user != HostPaths::userName())
        return true;
    // The kernel's short name keeps the first 15 characters only.
    const QString shortName = name.left(15);
    for (const ProcessInfo& process : ProcessTable::ownProcesses()) {
        if (!process.executable.isEmpty() &&
            (process.executable.section('/', -1) == name || process.executable == name))
            return true;
        if (process.name == name || (process.executable.isEmpty() && process.name == shortName))
            return true;
    }
    return false;
}

int TSUtility::killProcess(int pid) {
    if (pid < 1)
        return 0;
    return ProcessTable::kill(pid, SIGKILL);
}

QString TSUtility::userPreferencePath() {
    return HostPaths::configHome() + "/";
}
