/*
 * Keeps an account's selected paths and tick states in one model and moves them to and from a pair
 * of files. setAccount comes first, since the file paths come from it; loadUsersBackupSet then
 * fills the model and may build the default set. Edits raise mBackupSetModified, and both
 * saveBackupSet and refreshLocalFiles do nothing while it is down. The shared ShellFlags decide
 * what a save may write: a set emptied by a disconnect and a run of dragged files both leave the
 * reference file alone.
 */
#include "BackupSet.h"

#include "BackupSetFile.h"
#include "BackupSetFiles.h"
#include "CheckStateFile.h"
#include "DefaultBackupSet.h"
#include "LoggedInUserList.h"
#include "PrivateFolder.h"
#include "RunSizeCalculation.h"
#include "StateTextFile.h"
#include "TSBackupProgressLogger.h"

#include <QFile>

namespace {

// The marker file holds "1" until the default set has been built and "0" afterwards.
const QString kFirstLogin = QStringLiteral("1");
const QString kDefaultSetBuilt = QStringLiteral("0");

void interactiveTrace(const QString& line, bool flush) {
    TSBackupProgressLogger::progressLogger().logInteractiveTrace(line, flush);
}

// The files are the user's own whoever wrote them last.
void keepPrivate(const QString& path) {
    // A failed write may have left no file. setPermissions replaces the whole mode, so group and
    // others lose what access they had.
    if (QFile::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

// Both arguments are held by reference, so they must outlive this object, and a flag changed
// elsewhere counts from the next call on.
BackupSet::BackupSet(BackupSetServices& services, ShellFlags& flags) : mServices(services), mFlags(flags) {}

// Only stores the names; the model keeps what it held until a load follows.
void BackupSet::setAccount(const BackupSetPaths& paths, const QString& accountName,
                           const QString& norvaneUserName) {
    mPaths = paths;
    mAccountName = accountName;
    mNorvaneUserName = norvaneUserName;
}

void BackupSet::loadUsersBackupSet() {
    mServices.trace(QStringLiteral("Start of loadUsersBackupSet  "));
    loadFiles(false);
    const QString marker = readFirstLoginMarker();
    mServices.initializeListing();
    // Both conditions are needed: a set that already has entries is not mixed with the defaults,
    // and its marker then stays "1".
    if (marker == kFirstLogin && mModel.selectedFilePaths().isEmpty())
        buildDefaultBackupSet();
    // Read after the default set may have been built, so a first login that added folders enables
    // the button too.
    mOkButtonEnabled = !mModel.selectedFilePaths().isEmpty();
    if (!mOkButtonEnabled)
        clearSelection();
    mServices.reloadBackupSetTable();
    // The list is rebuilt over the old one, so the folder sizes the daemon measured stay.
    PrivateFolder::ensureParentOf(mPaths.sizeFile);
    mServices.saveBackupSetForSizeCalculation();
    mServices.trace(QStringLiteral("Exit of loadUsersBackupSet  "));
}

// A damaged set is read as far as it is whole and kept aside as it was; the programs that read
// the set find the readable part in its place. The check states are read with the set, so that
// both come from one writer; when the files cannot be had, the set in memory stays as it is.
bool BackupSet::loadFiles(bool withCheckStates) {
    QString error;
    const std::optional<BackupSetFiles::Pair> pair = files().load(&error);
    if (!pair) {
        mServices.trace("The backup set is not read again, as its files are busy: " + error);
        return false;
    }
    if (withCheckStates)
        mModel.loadCheckList(pair->states);
    mModel.loadSet(pair->set.paths);
    if (!pair->set.damaged)
        return true;
    mServices.trace(
        QString("The backup set %1 is damaged; %2 entries were read from it, and it is kept as %3")
            .arg(mPaths.referenceFile)
            .arg(pair->set.paths.size())
            .arg(pair->setAside.isEmpty() ? QStringLiteral("it is") : pair->setAside));
    keepPrivate(mPaths.referenceFile);
    return true;
}

BackupSetFiles BackupSet::files() const {
    return BackupSetFiles(mPaths.referenceFile, mPaths.checkStateFile);
}

// A marker that cannot be read is no first login: the default set is built only once.
QString BackupSet::readFirstLoginMarker() {
    const StateTextFile::Contents marker = StateTextFile::load(mPaths.firstLoginMarker);
    // Only an absent file is taken for a first login and gets a marker written. A file holding "0"
    // returns "0", and the caller skips the default set.
    if (marker.status != StateTextFile::Status::Missing)
        return marker.text;
    StateTextFile::write(mPaths.firstLoginMarker, kFirstLogin);
    return kFirstLogin;
}

void BackupSet::buildDefaultBackupSet() {
    QString error;
    if (!LoggedInUserList(mPaths.loggedInList).add(mAccountName, &error))
        mServices.trace(QStringLiteral("The account is not on the list of logged-in accounts: ") + error);
    mServices.showFirstLoginNotice(addDefaultFolders());
    mServices.createScheduleForDefaultBackupSet();
    StateTextFile::write(mPaths.firstLoginMarker, kDefaultSetBuilt);
    // addDefaultFolders edits the model directly and raises no flag; without this line
    // saveBackupSet would return at once and write nothing.
    mBackupSetModified = true;
    saveBackupSet();
    mServices.writeWebManagementState(true, mNorvaneUserName);
}

QStringList BackupSet::addDefaultFolders() {
    QStringList selected = mModel.selectedFilePaths();
    QStringList added;
    // With the whole machine selected the loop adds nothing, as the default folders are covered
    // already.
    const bool wholeMachine = DefaultBackupSet::wholeMachineSelected(selected);
    // A partly selected folder is passed over, because adding it whole would widen the user's
    // choice. As selected grows with each addition, a folder named twice in the defaults is added
    // once.
    for (const QString& folder : DefaultBackupSet::defaultFilesForBackupArray()) {
        if (wholeMachine || selected.contains(folder) ||
            mModel.checkListValue(folder) == CheckStateFile::kPartlySelected)
            continue;
        selected.append(folder);
        added.append(folder);
        mModel.setCheckState(folder, BackupSetModel::kChecked);
    }
    mModel.loadSet(selected);
    return added;
}

// Drops sizes and tick states but not the set; both callers get here with an empty set.
void BackupSet::clearSelection() {
    mModel.clearTableSizes();
    mModel.loadCheckList({});
}

bool BackupSet::saveBackupSet() {
    if (!mBackupSetModified)
        return true;
    // Lowered before the write; a failed write of a non-empty set raises it again, so that the
    // next call retries.
    mBackupSetModified = false;
    std::optional<QVariantMap> states;
    // The tick states are held back only when they are empty and the disconnect flag is up, as
    // writing them then would wipe the stored ones.
    if (mModel.hasCheckList() || !mFlags.backupSetDeletedOnDisconnect)
        states = mModel.checkList();
    interactiveTrace(QString("BS Path:%1  ").arg(mPaths.referenceFile), false);
    // The answer here depends on the dragged paths, not on the set, whose file is left untouched
    // by passing nullopt.
    if (mFlags.rowDragged) {
        writeFiles(std::nullopt, states);
        interactiveTrace(QString("BSCount3:%1  ").arg(mDraggedFilePaths.size()), true);
        return !mDraggedFilePaths.isEmpty();
    }
    const QStringList selected = mModel.selectedFilePaths();
    if (!selected.isEmpty()) {
        // A backup must not go on from a set the other programs would not see.
        if (!writeFiles(selected, states)) {
            interactiveTrace(QString("The backup set could not be written to %1").arg(mPaths.referenceFile),
                             true);
            mBackupSetModified = true;
            return false;
        }
        interactiveTrace(QString("BSCount1:%1  ").arg(selected.size()), true);
        return true;
    }
    if (mFlags.backupSetDeletedOnDisconnect) {
        writeFiles(std::nullopt, states);
        return false;
    }
    // The set is empty by the user's own edit, so the empty list is written, and false says that
    // there is nothing to back up.
    writeFiles(selected, states);
    interactiveTrace(QString("BSCount2:%1  ").arg(selected.size()), true);
    return false;
}

// nullopt leaves a file alone, while an empty list or map is written as empty content. The
// permissions are set again even after a failed save.
bool BackupSet::writeFiles(const std::optional<QStringList>& set, const std::optional<QVariantMap>& states) {
    if (!set && !states)
        return true;
    QString error;
    const bool written = files().save(set, states, &error);
    if (!written)
        mServices.trace("The backup set's files are not written: " + error);
    if (states)
        keepPrivate(mPaths.checkStateFile);
    if (set)
        keepPrivate(mPaths.referenceFile);
    return written;
}

// Writes the set whether or not it is marked modified and leaves that mark as it is, so changed
// tick states still wait for saveBackupSet. The path is returned even when the write fails.
QString BackupSet::currentTessaryProcessReferenceFile() {
    const QStringList selected = mModel.selectedFilePaths();
    interactiveTrace(QString("SBSP:%1 BSC:%2 F:%3")
                         .arg(mPaths.referenceFile)
                         .arg(selected.size())
                         .arg(mFlags.backupSetDeletedOnDisconnect ? 1 : 0),
                     true);
    if (!(selected.isEmpty() && mFlags.backupSetDeletedOnDisconnect))
        writeFiles(selected, std::nullopt);
    return mPaths.referenceFile;
}

void BackupSet::updateBackupSetFromWeb() {
    // refreshLocalFiles returns early unless this flag is up, so it must be raised before the
    // call.
    mBackupSetModified = true;
    refreshLocalFiles();
    mServices.reloadBackupSetTable();
}

void BackupSet::loadCheckState() {
    mModel.loadCheckList(CheckStateFile(mPaths.checkStateFile).read());
}

void BackupSet::refreshLocalFiles() {
    if (!mBackupSetModified || !loadFiles(true))
        return;
    mOkButtonEnabled = !mModel.selectedFilePaths().isEmpty();
}

// The modified flag is not raised, so emptying the set does not by itself lead to a save.
void BackupSet::emptyOnDisconnect() {
    mModel.loadSet({});
    clearSelection();
}

void BackupSet::loadExclusions() {
    mExclusions = ExclusionRules::fromPreferences(mPaths.preferencesFile, mNorvaneUserName);
}

LockAttempt BackupSet::excludeSelected(const QString& path, bool excluded, QString* error) {
    const LockAttempt stored =
        ExclusionRules::storeUserExclusion(mPaths.preferencesFile, mNorvaneUserName, path, excluded, error);
    // After Busy or a failure the rules and the size in memory stay as they were, in line with
    // what is stored.
    if (stored != LockAttempt::Done)
        return stored;
    loadExclusions();
    if (excluded)
        setSize(path, 0);
    return stored;
}

bool BackupSet::hasFileInBackupSet(const QString& path) const {
    return BackupSetFile(mPaths.referenceFile).lists(path);
}

QStringList BackupSet::backupsetWithout0Bytes(const QStringList& paths) const {
    QStringList kept;
    for (const QString& path : paths) {
        // value() gives an invalid QVariant for a path without a size. With sizes a=0 and b=5, the
        // paths a, b, c come back as b, c.
        const QVariant size = mModel.tableSizes().value(path);
        if (!size.isValid() || size.toULongLong() != 0)
            kept.append(path);
    }
    return kept;
}

void BackupSet::setSelectedFilePaths(const QStringList& paths) {
    // The new paths must be collected before loadSet replaces the set; afterwards the model would
    // hold them all and none would be announced.
    QStringList added;
    for (const QString& path : paths)
        if (!mModel.contains(path))
            added.append(path);
    mModel.loadSet(paths);
    mBackupSetModified = true;
    if (!added.isEmpty())
        mServices.pathsAddedToBackupSet(added);
}

void BackupSet::setCheckState(const QString& path, const QString& state) {
    mModel.setCheckState(path, CheckStateFile::stateOf(state).toInt());
    mBackupSetModified = true;
}

void BackupSet::setLocalNodeCheckList(const QVariantMap& states) {
    mModel.loadCheckList(states);
    mBackupSetModified = true;
}

// takeAddedPaths empties the model's list as it reads it, so an addition is announced once.
void BackupSet::treeEdited() {
    mBackupSetModified = true;
    const QStringList added = mModel.takeAddedPaths();
    if (!added.isEmpty())
        mServices.pathsAddedToBackupSet(added);
}

void BackupSet::setSize(const QString& path, quint64 bytes) {
    mModel.setTableSize(path, bytes);
}

// The set's total, which a backup is measured against, never falls back to nothing while its
// folders are measured again at the backup's start.
void BackupSet::sizeMeasured(const QString& path, quint64 bytes) {
    if (!mModel.contains(path))
        return;
    const QVariant known = mModel.tableSizes().value(path);
    // The "being measured" value arrives as a size. With 500 known it is ignored and 500 stays
    // until, say, 700 arrives; with no size known it is stored.
    const bool measuring = bytes == quint64(RunSizeCalculation::kSizeCalculation);
    if (measuring && known.isValid() && known.toLongLong() != RunSizeCalculation::kSizeCalculation)
        return;
    setSize(path, bytes);
}

BackupSetTotals BackupSet::totals(double quotaMegabytes) const {
    return BackupSetTotals::compute(mModel.selectedFilePaths(), mModel.tableSizes(), quotaMegabytes);
}

void BackupSet::setDraggedFilePaths(const QStringList& paths) {
    mDraggedFilePaths = paths;
    // An empty list ends the dragged mode, and saveBackupSet writes the set again.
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
        // The pause follows the third failure too, so giving up costs three pauses.
        pauseAfterFailure();
    }
    return false;
}
