#pragma once

#include <QString>

// What the run's list files ask of the program that keeps them: where its files are, its
// session logs, and the stop of a run that cannot go on. Both programs' controllers answer it;
// a whole run asks more of its host (RunHost).
class RunFileHost {
public:
    virtual ~RunFileHost() = default;
    // The program's path for a key of the configuration's path table; empty for an unknown key.
    virtual QString runFilePath(const QString& key) const = 0;
    // A line of the run's session logs, the user's record of the run.
    virtual void logRunLine(const QString& line) = 0;
    // The run cannot go on: the program stops its engines and ends it as a failure.
    virtual void stopRun() = 0;
};
