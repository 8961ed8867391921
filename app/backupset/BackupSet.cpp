#include "BackupSet.h"

#include "BackupSetFile.h"
#include "CheckStateFile.h"
#include "DefaultBackupSet.h"
#include "LoggedInUserList.h"
#include "PrivateFolder.h"
#include "StateTextFile.h"
#include "TSBackupProgressLogger.h"

#include <QFile>

namespace {

const QString kFirstLogin = QStringLiteral("1");
const QString kDefaultSetBuilt = QStringLiteral("0");

void interactiveTrace(const QString& line, bool flush) {
    TSBackupProgressLogger::progressLogger().logInteractiveTrace(line, flush);
}

// The files are the user's own whoever wrote them last.
void keepPrivate(const QString& path) {
    if (QFile::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

BackupSet::BackupSet(BackupSetServices& services, ShellFlags& flags) : mServices(services), mFlags(flags) {}

void BackupSet::setAccount(const BackupSetPaths& paths, const QString& accountName,
                           const QString& norvaneUserName) {
    mPaths = paths;
    mAccountName = accountName;
    mNorvaneUserName = norvaneUserName;
}

void BackupSet::loadUsersBackupSet() {
    mServices.trace(QStringLiteral("Start of loadUsersBackupSet  "));
    mSelectedFilePaths = BackupSetFile(mPaths.referenceFile).read();
    const QString marker = readFirstLoginMarker();
    mServices.initializeListing();
    if (marker == kFirstLogin && mSelectedFilePaths.isEmpty())
        buildDefaultBackupSet();
    if (mSelectedFilePaths.isEmpty()) {
        clearSelection();
        mOkButtonEnabled = false;
    } else {
        mSelectedFilePaths = BackupSetFile::sortedPaths(mSelectedFilePaths);
        mOkButtonEnabled = true;
    }
    mServices.reloadBackupSetTable();
    if (mIsScheduleEdit) {
        mServices.scheduleBackup();
        mIsScheduleEdit = false;
    }
    if (PrivateFolder::ensureParentOf(mPaths.sizeFile))
        StateTextFile::write(mPaths.sizeFile, QString(""));
    mServices.saveBackupSetForSizeCalculation();
    mServices.trace(QStringLiteral("Exit of loadUsersBackupSet  "));
}

// A marker that cannot be read is no first login: the default set is built only once.
QString BackupSet::readFirstLoginMarker() {
    const StateTextFile::Contents marker = StateTextFile::load(mPaths.firstLoginMarker);
    if (marker.status != StateTextFile::Status::Missing)
        return marker.text;
    StateTextFile::write(mPaths.firstLoginMarker, kFirstLogin);
    return kFirstLogin;
}

void BackupSet::buildDefaultBackupSet() {
    QString error;
    if (!LoggedInUserList(mPaths.loggedInList).add(mAccountName, &error))
        mServices.trace(QStringLiteral("The account is not on the list of logged-in accounts: ") + error);
    mServices.showFirstLoginNotice();
    addDefaultFolders();
    mServices.createScheduleForDefaultBackupSet();
    StateTextFile::write(mPaths.firstLoginMarker, kDefaultSetBuilt);
    mBackupSetModified = true;
    saveBackupSet();
    mServices.writeWebManagementState(true, mNorvaneUserName);
}

void BackupSet::addDefaultFolders() {
    const bool wholeMachine = DefaultBackupSet::wholeMachineSelected(mSelectedFilePaths);
    for (const QString& folder : DefaultBackupSet::defaultFilesForBackupArray()) {
        if (wholeMachine || mSelectedFilePaths.contains(folder) ||
            mLocalNodeCheckList.value(folder).toString() == CheckStateFile::kPartlySelected)
            continue;
        mSelectedFilePaths.append(folder);
        mLocalNodeCheckList.insert(folder, CheckStateFile::kSelected);
    }
}

void BackupSet::clearSelection() {
    mBackupsetTableDict.clear();
    mLocalNodeCheckList.clear();
}

bool BackupSet::saveBackupSet() {
    if (!mBackupSetModified)
        return true;
    mBackupSetModified = false;
    if (!(mLocalNodeCheckList.isEmpty() && mFlags.backupSetDeletedOnDisconnect)) {
        CheckStateFile(mPaths.checkStateFile).write(mLocalNodeCheckList);
        keepPrivate(mPaths.checkStateFile);
    }
    interactiveTrace(QString("BS Path:%1  ").arg(mPaths.referenceFile), false);
    if (mFlags.rowDragged) {
        interactiveTrace(QString("BSCount3:%1  ").arg(mDraggedFilePaths.size()), true);
        return !mDraggedFilePaths.isEmpty();
    }
    if (!mSelectedFilePaths.isEmpty()) {
        // A backup must not go on from a set the other programs would not see.
        if (!BackupSetFile(mPaths.referenceFile).write(mSelectedFilePaths)) {
            interactiveTrace(QString("The backup set could not be written to %1").arg(mPaths.referenceFile),
                             true);
            mBackupSetModified = true;
            return false;
        }
        keepPrivate(mPaths.referenceFile);
        interactiveTrace(QString("BSCount1:%1  ").arg(mSelectedFilePaths.size()), true);
        return true;
    }
    if (mFlags.backupSetDeletedOnDisconnect)
        return false;
    BackupSetFile(mPaths.referenceFile).write({});
    keepPrivate(mPaths.referenceFile);
    interactiveTrace(QString("BSCount2:%1  ").arg(mSelectedFilePaths.size()), true);
    return false;
}

QString BackupSet::currentTessaryProcessReferenceFile() {
    interactiveTrace(QString("SBSP:%1 BSC:%2 F:%3")
                         .arg(mPaths.referenceFile)
                         .arg(mSelectedFilePaths.size())
                         .arg(mFlags.backupSetDeletedOnDisconnect ? 1 : 0),
                     true);
    if (!(mSelectedFilePaths.isEmpty() && mFlags.backupSetDeletedOnDisconnect))
        BackupSetFile(mPaths.referenceFile).write(mSelectedFilePaths);
    keepPrivate(mPaths.referenceFile);
    return mPaths.referenceFile;
}

void BackupSet::updateBackupSetFromWeb() {
    mBackupSetModified = true;
    refreshLocalFiles();
    mServices.reloadBackupSetTable();
}

void BackupSet::loadCheckState() {
    mLocalNodeCheckList = CheckStateFile(mPaths.checkStateFile).read();
}

void BackupSet::refreshLocalFiles() {
    if (!mBackupSetModified)
        return;
    loadCheckState();
    mSelectedFilePaths = BackupSetFile::sortedPaths(BackupSetFile(mPaths.referenceFile).read());
    mOkButtonEnabled = !mSelectedFilePaths.isEmpty();
}

void BackupSet::emptyOnDisconnect() {
    mSelectedFilePaths.clear();
    clearSelection();
}

void BackupSet::loadExclusions() {
    mExclusions = ExclusionRules::fromPreferences(mPaths.preferencesFile, mNorvaneUserName);
}

bool BackupSet::excludeSelected(const QString& path, bool excluded) {
    if (!ExclusionRules::storeUserExclusion(mPaths.preferencesFile, mNorvaneUserName, path, excluded))
        return false;
    loadExclusions();
    if (excluded)
        setSize(path, 0);
    return true;
}

bool BackupSet::hasFileInBackupSet(const QString& path) const {
    return BackupSetFile(mPaths.referenceFile).lists(path);
}

QStringList BackupSet::backupsetWithout0Bytes(const QStringList& paths) const {
    QStringList kept;
    for (const QString& path : paths) {
        const QVariant size = mBackupsetTableDict.value(path);
        if (!size.isValid() || size.toULongLong() != 0)
            kept.append(path);
    }
    return kept;
}

void BackupSet::setSelectedFilePaths(const QStringList& paths) {
    QStringList added;
    for (const QString& path : paths)
        if (!mSelectedFilePaths.contains(path))
            added.append(path);
    mSelectedFilePaths = paths;
    mBackupSetModified = true;
    if (!added.isEmpty())
        mServices.pathsAddedToBackupSet(added);
}

void BackupSet::setCheckState(const QString& path, const QString& state) {
    mLocalNodeCheckList.insert(path, CheckStateFile::stateOf(state));
    mBackupSetModified = true;
}

void BackupSet::setLocalNodeCheckList(const QVariantMap& states) {
    mLocalNodeCheckList = states;
    mBackupSetModified = true;
}

void BackupSet::setSize(const QString& path, quint64 bytes) {
    mBackupsetTableDict.insert(path, bytes);
}

void BackupSet::sizeMeasured(const QString& path, quint64 bytes) {
    if (mSelectedFilePaths.contains(path))
        setSize(path, bytes);
}

BackupSetTotals BackupSet::totals(double quotaMegabytes) const {
    return BackupSetTotals::compute(mSelectedFilePaths, mBackupsetTableDict, quotaMegabytes);
}

void BackupSet::setDraggedFilePaths(const QStringList& paths) {
    mDraggedFilePaths = paths;
    mFlags.rowDragged = !paths.isEmpty();
}

bool BackupSet::resetSizeCalcuationSettings(const QString& flagFile,
                                            const std::function<void()>& pauseAfterFailure) {
    constexpr int kTries = 3;
    if (flagFile.isEmpty())
        return false;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (StateTextFile::write(flagFile, QString("")))
            return true;
        pauseAfterFailure();
    }
    return false;
}
