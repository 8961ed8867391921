/*
 * Fills the size column for a selection: excluded paths and volumes get their figure at once, the
 * others a marker until the background calculation reports. Results come back through
 * setRunTotal() and go out through the one callback.
 */
#include "BackupSetSizes.h"

#include "TSUtility.h"

BackupSetSizes::BackupSetSizes(SizeMeasured sizeMeasured) : mSizeMeasured(std::move(sizeMeasured)) {}

BackupSetSizes::~BackupSetSizes() {
    stop();
}

void BackupSetSizes::measure(const QStringList& selected, const ExclusionRules& rules) {
    // The running calculation asks this object about exclusions, so it is stopped before the rules
    // change.
    stop();
    mRules = rules;
    mActive = true;
    const QStringList volumes = TSUtility::listMountedVolumesPaths();
    mMeasured.clear();
    for (const QString& path : selected) {
        // Tested first, so an excluded volume counts 0 and not its used space.
        if (mRules.shouldExclude(path))
            mSizeMeasured(path, 0);
        else if (path == QLatin1String("/") || volumes.contains(path))
            mSizeMeasured(path, TSUtility::volumeUsedSpace(path));
        else {
            mSizeMeasured(path, quint64(RunSizeCalculation::kSizeCalculation));
            mMeasured.append(path);
        }
    }
    mCalculation.measure(mMeasured);
}

quint64 BackupSetSizes::totalSizeOfUserExclusion() const {
    return TSUtility::totalSizeOfTrueEntries(mRules.localviewExcludeList());
}

quint64 BackupSetSizes::totalSizeOfDefaultExclusion() const {
    return TSUtility::totalSizeOfTrueEntries(mRules.storedDefaults());
}

RunSizeHost::ExclusionTest BackupSetSizes::exclusionInsideEntries() const {
    // The test carries its own copy of the rules, so a later measure() does not change it.
    return [rules = mRules](const QString& path) { return rules.shouldExclude(path); };
}

void BackupSetSizes::stop() {
    mActive = false;
    mCalculation.stop();
}

// The calculation keeps its own table of the paths it measured; each new total brings the sizes
// it has by now.
void BackupSetSizes::setRunTotal(quint64) {
    const QVariantMap& measured = mCalculation.backupsetTable();
    for (auto entry = measured.cbegin(); entry != measured.cend(); ++entry)
        mSizeMeasured(entry.key(), entry.value().toULongLong());
}
