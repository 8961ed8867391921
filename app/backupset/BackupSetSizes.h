#pragma once

#include "ExclusionRules.h"
#include "RunSizeCalculation.h"
#include "RunSizeHost.h"

#include <QString>
#include <QStringList>

#include <functional>

// The sizes of the backup-set table, measured in the background by the calculation the daemon's
// runs use. A measurement works on a copy of the selection and of the exclusion rules, taken on
// the main thread; a new one drops what the earlier one still had to say, and every size reaches
// the table on the main thread. "/" and the volume roots count their used space, never a walk.
class BackupSetSizes : public RunSizeHost {
public:
    // Told of each size on the main thread; the receiver keeps it only for a path still selected.
    using SizeMeasured = std::function<void(const QString& path, quint64 bytes)>;

    explicit BackupSetSizes(SizeMeasured sizeMeasured);
    ~BackupSetSizes() override;

    // Measures the paths; what is excluded counts 0 at once, the rest is marked as being measured.
    void measure(const QStringList& selected, const ExclusionRules& rules);
    void stop();
    // Waits until the measurement has ended (tests).
    void waitUntilDone() { mCalculation.waitUntilDone(); }

    bool isRunning() const override { return mActive; }
    bool shouldExclude(const QString& path) override { return mRules.shouldExclude(path); }
    quint64 totalSizeOfUserExclusion() const override;
    quint64 totalSizeOfDefaultExclusion() const override;
    void setRunTotal(quint64 bytes) override;
    // A folder of the set counts nothing the user's rules leave out inside it, as a backup of it
    // sends nothing of that.
    ExclusionTest exclusionInsideEntries() const override;

private:
    SizeMeasured mSizeMeasured;
    ExclusionRules mRules;
    QStringList mMeasured;
    bool mActive = false;
    RunSizeCalculation mCalculation{*this};
};
