#pragma once

#include "HelperCommandRunner.h"

#include <QProcessEnvironment>

// Runs the programs as child processes, with exactly the environment given, from the folder
// given (or, with none, found on that environment's PATH).
class ProcessCommandRunner : public HelperCommandRunner {
public:
    ProcessCommandRunner(const QString& toolFolder, const QProcessEnvironment& environment);
    int run(const QString& program, const QStringList& arguments, QString* output) override;

private:
    QString mToolFolder;
    QProcessEnvironment mEnvironment;
};
