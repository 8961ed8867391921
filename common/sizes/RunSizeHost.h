#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// What the measurement of a backup set's size needs of its program (the daemon's run, the
// application's backup-set table): whether the measurement goes on, its exclusion rules and
// totals, and where the total goes. Main thread.
class RunSizeHost {
public:
    virtual ~RunSizeHost() = default;

    // Whether the measurement goes on: what is measured after its end is dropped.
    virtual bool isRunning() const = 0;
    virtual bool shouldExclude(const QString& path) = 0;
    virtual quint64 totalSizeOfUserExclusion() const = 0;
    virtual quint64 totalSizeOfDefaultExclusion() const = 0;
    // The measured total so far; the daemon's progress figures read it.
    virtual void setRunTotal(quint64 bytes) = 0;

    // What a measurement leaves out inside the entries it measures, as a copy that a walk's own
    // thread may ask; none counts everything inside them, as the disk-usage tool does.
    using ExclusionTest = std::function<bool(const QString& path)>;
    virtual ExclusionTest exclusionInsideEntries() const { return {}; }
};
