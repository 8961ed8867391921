/*
 * Runs a program to its end, then counts the newlines in its output file.
 */
#include "ReferenceTool.h"

#include <QFile>

int ReferenceTool::linesPrinted(QProcess& process, const QString& program, const QStringList& arguments,
                                const QString& output, QString* error) {
    process.start(program, arguments);
    // The wait has no time limit. A crash is ruled out before the exit code is looked at, since
    // the code means something only after a normal exit.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(process.readAllStandardError());
        return -1;
    }
    QFile printed(output);
    if (!printed.open(QIODevice::ReadOnly)) {
        *error = output + ": " + printed.errorString();
        return -1;
    }
    // A last line without a newline is not counted: "a\nb" gives 1.
    return int(printed.readAll().count('\n'));
}
