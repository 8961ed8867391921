#pragma once

#include <QString>
#include <QtGlobal>

// What the measurement of a run's size needs of the daemon: whether the run goes on, its
// exclusion rules and totals, and where the run's total goes. Main thread.
class RunSizeHost {
public:
    virtual ~RunSizeHost() = default;

    // Whether the run goes on: what is measured after its end is dropped.
    virtual bool isRunning() const = 0;
    virtual bool shouldExclude(const QString& path) = 0;
    virtual quint64 totalSizeOfUserExclusion() const = 0;
    virtual quint64 totalSizeOfDefaultExclusion() const = 0;
    // The run's measured total so far; the progress figures read it.
    virtual void setRunTotal(quint64 bytes) = 0;
};
