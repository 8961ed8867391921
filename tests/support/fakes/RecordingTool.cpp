/*
 * Generates a shell script that appends its arguments to a log, and reads that log back as a list
 * with one entry per line.
 */
#include "RecordingTool.h"

#include <QFile>

namespace RecordingTool {

bool write(const QString& path, const QString& log, const QString& then) {
    QFile program(path);
    if (!program.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The given lines come last, so their exit status is the call's; without them it is printf's.
    const QString script = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log + "'\n" + then;
    if (program.write(script.toUtf8()) < 0)
        return false;
    // Closing flushes the buffered script to disk before it is made executable.
    program.close();
    return program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

QStringList calls(const QString& log) {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace RecordingTool
