#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Debian's sqlite3 shell as a reference side: run as a child with an argument list (the
// database, then one command an argument), reading nothing from its input.
class Sqlite3Shell {
public:
    Sqlite3Shell();

    bool installed() const { return !mProgram.isEmpty(); }
    // Runs the shell to its end; true when it ended normally with status 0.
    bool run(const QStringList& arguments);
    // What the last run wrote to its error output.
    QString error() const { return mError; }
    // What the last run printed.
    QByteArray output() const { return mOutput; }

private:
    QString mProgram;
    QString mError;
    QByteArray mOutput;
};
