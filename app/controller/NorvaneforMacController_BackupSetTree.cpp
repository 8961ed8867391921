#include "NorvaneforMacController.h"

#include "BackupExclusions.h"
#include "BackupSet.h"
#include "BackupSetModel.h"
#include "BackupSetSizeList.h"
#include "BackupSetTables.h"
#include "HostPaths.h"
#include "LocalOutlineModel.h"
#include "TSBackupProgressLogger.h"
#include "TSUtility.h"

namespace {

// The preferences and the mounted volumes of now.
void applyCurrentRules(BackupSetModel& tree) {
    tree.setRules(LocalTreeRules::current());
    tree.setVolumeRoots(BackupExclusions::mountedVolumeRoots());
}

// The states of the folders outside the tree settled under the rules of now: the volumes other
// than the boot volume, the home and the folder of homes.
void settleTree(BackupSetModel& tree) {
    applyCurrentRules(tree);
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
    trace(QStringLiteral("pollBackupSetChange: the sizes of the set read back"));
    for (auto size = known.cbegin(); size != known.cend(); ++size) {
        if (!mBackupSet->exclusions().shouldExclude(size.key()))
            mBackupSet->sizeMeasured(size.key(), size.value());
    }
    reloadBackupSetTable();
    calculateTotalBackupSize();
}

LocalOutlineModel& NorvaneforMacController::localOutline() {
    if (!mOutline) {
        settleTree(mBackupSet->tree());
        mOutline = std::make_unique<LocalOutlineModel>(mBackupSet->tree());
        mOutline->setExclusions(mBackupSet->exclusions().localviewExcludeList());
        connect(mOutline.get(), &LocalOutlineModel::backupSetEdited, this,
                &NorvaneforMacController::localTreeEdited);
        connect(mOutline.get(), &LocalOutlineModel::timeMachineNoticeDue, this,
                &NorvaneforMacController::displayTimeMachineMessage);
    }
    return *mOutline;
}

// The exclusions are taken again too: the outline may have been made before the login read them.
void NorvaneforMacController::selectLocalPlace(const QString& place) {
    LocalOutlineModel& outline = localOutline();
    settleTree(mBackupSet->tree());
    outline.setExclusions(mBackupSet->exclusions().localviewExcludeList());
    outline.showPlace(place);
}

// The set as its files hold it now (read again only when another program changed them), and the
// outline built again from it; the states of folders outside the tree are settled first.
void NorvaneforMacController::refreshLocalFiles() {
    trace(QStringLiteral("refreshLocalFiles"));
    mBackupSet->refreshLocalFiles();
    LocalOutlineModel& outline = localOutline();
    settleTree(mBackupSet->tree());
    outline.setExclusions(mBackupSet->exclusions().localviewExcludeList());
    if (!outline.place().isEmpty())
        outline.showPlace(outline.place());
}

void NorvaneforMacController::resetBackupSet() {
    trace(QStringLiteral("resetBackupSet"));
    if (TSUtility::showHiddenFiles())
        return;
    BackupSetModel& tree = mBackupSet->tree();
    applyCurrentRules(tree);
    tree.clearModified();
    tree.resetBackupSet();
    if (tree.isModified())
        localTreeEdited();
}

void NorvaneforMacController::localTreeEdited() {
    mBackupSet->treeEdited();
    calculateTotalBackupSize();
    reloadBackupSetTable();
    TSBackupProgressLogger::progressLogger().logInteractiveTrace(QStringLiteral("BS3"), true);
    mBackupSet->saveBackupSet();
    saveBackupSetForSizeCalculation();
}

// The side-bar places among the rows untick what they hold; the set saved, the outline built again.
void NorvaneforMacController::deleteBackupSet(const QStringList& rows) {
    trace(QStringLiteral("Start of deleteBackupSet:  "));
    const QStringList selected = mBackupSet->selectedFilePaths();
    const bool everyRow =
        QSet<QString>(rows.cbegin(), rows.cend()).contains(QSet<QString>(selected.cbegin(), selected.cend()));
    BackupSetModel& tree = mBackupSet->tree();
    applyCurrentRules(tree);
    tree.deleteRows(rows, mTables->localFilesModel().files());
    mBackupSet->treeEdited();
    calculateTotalBackupSize();
    TSBackupProgressLogger::progressLogger().logInteractiveTrace(
        everyRow ? QStringLiteral("BS1") : QStringLiteral("BS2"), true);
    mBackupSet->saveBackupSet();
    LocalOutlineModel& outline = localOutline();
    settleTree(tree);
    if (!outline.place().isEmpty())
        outline.showPlace(outline.place());
    reloadBackupSetTable();
    saveBackupSetForSizeCalculation();
    trace(QStringLiteral("Exit of deleteBackupSet:  "));
}
