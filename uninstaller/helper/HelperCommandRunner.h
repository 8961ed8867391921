#pragma once

#include <QString>
#include <QStringList>

// Runs one outside program for the uninstall helper and waits for it.
class HelperCommandRunner {
public:
    virtual ~HelperCommandRunner() = default;
    // The program's exit code, or -1 when it could not run or did not end normally; output gets
    // what it printed.
    virtual int run(const QString& program, const QStringList& arguments, QString* output) = 0;
};
