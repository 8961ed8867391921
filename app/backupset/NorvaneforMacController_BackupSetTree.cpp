#include "NorvaneforMacController.h"

#include "BackupExclusions.h"
#include "BackupSet.h"
#include "BackupSetModel.h"
#include "BackupSetSizeList.h"
#include "HostPaths.h"
#include "LocalOutlineModel.h"
#include "TSBackupProgressLogger.h"
#include "TSUtility.h"

namespace {

// The tree's set as the account's set holds it now, with the states of the folders outside the
// tree settled: the volumes other than the boot volume, the home and the folder of homes.
void reloadTree(BackupSetModel& tree, const BackupSet& set) {
    tree.setRules(LocalTreeRules::current());
    tree.load(set.selectedFilePaths(), set.localNodeCheckList());
    for (const QString& volume : TSUtility::listMountedVolumesPaths()) {
        if (volume != QLatin1String("/"))
            tree.updateNodeCheckList(volume);
    }
    tree.updateNodeCheckList(HostPaths::homeFolder());
    tree.updateNodeCheckList(HostPaths::mapMacPath("/Users"));
}

} // namespace

// Only sizes the list knows count: "--" waits for the daemon, and an excluded path counts 0.
void NorvaneforMacController::pollBackupSetChange() {
    const BackupSetSizeList list(mBackupSet->paths().sizeFile, QString());
    const QMap<QString, quint64> known = list.knownSizes(mBackupSet->selectedFilePaths());
    if (known.isEmpty())
        return;
    for (auto size = known.cbegin(); size != known.cend(); ++size) {
        if (!mBackupSet->exclusions().shouldExclude(size.key()))
            mBackupSet->sizeMeasured(size.key(), size.value());
    }
    reloadBackupSetTable();
    calculateTotalBackupSize();
}

LocalOutlineModel& NorvaneforMacController::localOutline() {
    if (!mOutline) {
        mTreeSet = std::make_unique<BackupSetModel>(LocalTreeRules::current(),
                                                    BackupExclusions::mountedVolumeRoots());
        mTreeSet->load(mBackupSet->selectedFilePaths(), mBackupSet->localNodeCheckList());
        mOutline = std::make_unique<LocalOutlineModel>(*mTreeSet);
        mOutline->setExclusions(mBackupSet->exclusions().localviewExcludeList());
        connect(mOutline.get(), &LocalOutlineModel::backupSetEdited, this,
                &NorvaneforMacController::localTreeEdited);
        connect(mOutline.get(), &LocalOutlineModel::timeMachineNoticeDue, this,
                &NorvaneforMacController::displayTimeMachineMessage);
    }
    return *mOutline;
}

void NorvaneforMacController::selectLocalPlace(const QString& place) {
    LocalOutlineModel& outline = localOutline();
    reloadTree(*mTreeSet, *mBackupSet);
    outline.showPlace(place);
}

// The set as its files hold it now (read again only when another program changed them), and the
// outline built again from it; the states of folders outside the tree are settled first.
void NorvaneforMacController::refreshLocalFiles() {
    trace(QStringLiteral("refreshLocalFiles"));
    mBackupSet->refreshLocalFiles();
    LocalOutlineModel& outline = localOutline();
    reloadTree(*mTreeSet, *mBackupSet);
    outline.setExclusions(mBackupSet->exclusions().localviewExcludeList());
    if (!outline.place().isEmpty())
        outline.showPlace(outline.place());
}

void NorvaneforMacController::resetBackupSet() {
    trace(QStringLiteral("resetBackupSet"));
    if (TSUtility::showHiddenFiles())
        return;
    localOutline();
    reloadTree(*mTreeSet, *mBackupSet);
    mTreeSet->resetBackupSet();
    if (mTreeSet->isModified())
        localTreeEdited();
}

void NorvaneforMacController::localTreeEdited() {
    mBackupSet->setSelectedFilePaths(mTreeSet->selectedFilePaths());
    mBackupSet->setLocalNodeCheckList(mTreeSet->checkList());
    calculateTotalBackupSize();
    reloadBackupSetTable();
    TSBackupProgressLogger::progressLogger().logInteractiveTrace(QStringLiteral("BS3"), true);
    mBackupSet->saveBackupSet();
    saveBackupSetForSizeCalculation();
}
