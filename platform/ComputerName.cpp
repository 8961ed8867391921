/*
 * Tries each source of a name in turn and returns the first that is not empty, so a file that
 * cannot be read counts the same as one without a name.
 */
#include "ComputerName.h"

#include "HostPaths.h"

#include <QFile>
#include <QSysInfo>

namespace {

QString fileText(const QString& path) {
    QFile file(HostPaths::underRoot(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(64 * 1024)) : QString();
}

// The value of PRETTY_HOSTNAME, with the shell quoting hostnamed writes around it removed.
QString prettyHostName() {
    for (QString line : fileText("/etc/machine-info").split('\n')) {
        line = line.trimmed();
        if (!line.startsWith(QLatin1String("PRETTY_HOSTNAME=")))
            continue;
        // 16 is the length of "PRETTY_HOSTNAME=". The first such line decides, even when its value
        // is empty.
        QString value = line.mid(16).trimmed();
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2).replace("\\\"", "\"").replace("\\\\", "\\");
        return value;
    }
    return QString();
}

} // namespace

QString ComputerName::name() {
    const QString pretty = prettyHostName();
    if (!pretty.isEmpty())
        return pretty;
    const QString host = fileText("/etc/hostname").trimmed();
    return host.isEmpty() ? QSysInfo::machineHostName() : host;
}
