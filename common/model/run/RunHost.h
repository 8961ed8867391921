#pragma once

#include <QString>

// What the run asks of the program that runs it, where the programs differ in kind rather than
// in values: where their files are, what their session logs are, and how a run ends that cannot
// go on. The daemon's controller implements it, as it implements the file-list walk's delegate.
class RunHost {
public:
    virtual ~RunHost() = default;
    // The program's path for a key of the configuration's path table; empty for an unknown key.
    virtual QString runFilePath(const QString& key) const = 0;
    // A line of the run's session logs, the user's record of the run.
    virtual void logRunLine(const QString& line) = 0;
    // The run cannot go on: the program stops its engines and ends it as a failure.
    virtual void stopRun() = 0;
};
