/*
 * Looks the shell up once on the PATH, then runs it as a blocking child, keeping both its streams
 * until the next run replaces them.
 */
#include "Sqlite3Shell.h"

#include <QProcess>
#include <QStandardPaths>

Sqlite3Shell::Sqlite3Shell() : mProgram(QStandardPaths::findExecutable(QStringLiteral("sqlite3"))) {}

bool Sqlite3Shell::run(const QStringList& arguments) {
    QProcess process;
    process.setProgram(mProgram);
    process.setArguments(arguments);
    // With the null device as input, a shell that reads commands from there meets the end at once
    // instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    const bool finished = process.waitForFinished(-1);
    mOutput = process.readAllStandardOutput();
    mError = QString::fromLocal8Bit(process.readAllStandardError());
    // The finished flag is needed too: a program that failed to start leaves the status and code
    // at their defaults, normal and 0.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
