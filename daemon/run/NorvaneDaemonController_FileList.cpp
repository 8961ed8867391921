#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "BackupExclusions.h"
#include "DaemonTrace.h"
#include "EngineKind.h"
#include "Extention.h"
#include "FileListWalk.h"
#include "NorvaneProcessLib.h"
#include "OnlineLogController.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "TSBackupProgressLogger.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <functional>

namespace {

constexpr int kRetriesBeforeGivingUp = 14;

// The writer's thread waits for the main thread, which owns the run's state and the engines;
// called on the main thread itself (a run driven synchronously), the work runs at once. Once the
// daemon stops, the work is no longer done: the run it belongs to is over.
void onThreadOf(NorvaneDaemonController* controller, const std::function<void()>& work) {
    if (controller->isStoppingForTermination())
        return;
    if (QThread::currentThread() == controller->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(
        controller,
        [controller, &work] {
            if (!controller->isStoppingForTermination())
                work();
        },
        Qt::BlockingQueuedConnection);
}

bool isMultipleMacOn(const QVariantMap& state) {
    return state.value("EnableMultipleMacBackupKey").toString() == QLatin1String("1");
}

} // namespace

// What the main thread prepares before the walk starts.
struct NorvaneDaemonController::WriterSetup {
    bool runGoesOn = false;
    QString listPathTemplate;
    QStringList topLevelEntries;
};

// The walk's view of the run: the run's state and the engines live on the main thread, the
// exclusion rules and the collected folders under mLock.
class NorvaneDaemonController::FileListWriterDelegate : public FileListWalk::Delegate {
public:
    explicit FileListWriterDelegate(NorvaneDaemonController& controller) : mController(controller) {}

    FileListWalk::RunState runState(bool withQuota) override {
        FileListWalk::RunState state;
        // Left so when the daemon stops and the main thread no longer answers.
        state.running = false;
        NorvaneDaemonController& c = mController;
        onThreadOf(&c, [&] {
            state.cancelled = c.mIsBackupCancel || c.mAccountUnderMaintananceErrFlag;
            state.running = c.mIsRunning && c.mIsBackupRunning;
            state.retriesExhausted = c.mRun.mRetryCountEngine1 > kRetriesBeforeGivingUp &&
                                     c.mRun.mRetryCountEngine2 > kRetriesBeforeGivingUp;
            state.quotaStopArmed = c.bNoBackup2GBLimit;
            state.quotaExceeded = withQuota && c.isQuotaExceededforUser(c.gNorvaneUserName);
        });
        return state;
    }
    bool excludes(const QString& path) override {
        const RunExclusions& rules = mController.mExclusions;
        return rules.shouldExcludeUserFile(path) || rules.shouldExcludeHiddenFile(path) ||
               rules.shouldExcludeDefaultFile(path);
    }
    bool excludesFolderItself(const QString& path) override {
        return mController.mExclusions.shouldExcludeUserFile(path);
    }
    void excluded(const QString&) override { mController.mISFileExcluded = true; }
    void unreadableFolder(const QString& path) override {
        std::lock_guard<std::mutex> guard(mController.mLock);
        mController.mPermissionDeniedFoldersArr.append(path);
    }
    // Named in the session log and counted as not backed up by the run's report.
    void unlistablePath(const QString& path) override {
        std::lock_guard<std::mutex> guard(mController.mLock);
        mController.mSkippedFiles.append(path);
    }
    // Named in the session log with their count, and counted as not backed up as well.
    void linkLeftOut(const QString& path) override {
        std::lock_guard<std::mutex> guard(mController.mLock);
        mController.mSkippedLinks.append(path);
    }
    void enumerationDone() override { mController.mFilesEnumerationDone = true; }
    void listWritten(const QString& path, int engine, bool firstOfEngine, int fileCount,
                     bool insideFolder) override {
        onThreadOf(&mController,
                   [&] { mController.publishWrittenList(path, engine, firstOfEngine, fileCount); });
        if (!insideFolder)
            return;
        mController.didEnumerationWakeup = true;
        (engine == 1 ? mController.isEngine1EnumerationChecked : mController.isEngine2EnumerationChecked) =
            true;
    }
    void listNotWritten(int files) override {
        onThreadOf(&mController, [this, files] { mController.reportUnwrittenList(files); });
    }

private:
    NorvaneDaemonController& mController;
};

void NorvaneDaemonController::writeBackupsetObjectsToFile(const QStringList& backupSet) {
    mFilesEnumerationComplete = false;
    WriterSetup setup;
    onThreadOf(this, [&] { setup = beginFileListWriting(backupSet); });
    if (!setup.runGoesOn) {
        trace("The backup set is not listed: the run ended before its file list was begun");
        mFilesEnumerationComplete = true;
        return;
    }
    FileListWriterDelegate delegate(*this);
    FileListWalk walk(delegate, setup.listPathTemplate);
    walk.walk(setup.topLevelEntries);
    onThreadOf(this, [&] { finishFileListWriting(walk); });
    trace("Exit of writeBackupsetObjectsToFile  ");
    mFilesEnumerationComplete = true;
}

// A run stopped while the writer was being started stays stopped: nothing is listed for it.
NorvaneDaemonController::WriterSetup
NorvaneDaemonController::beginFileListWriting(const QStringList& backupSet) {
    if (!mIsRunning)
        return {};
    {
        std::lock_guard<std::mutex> guard(mLock);
        mPermissionDeniedFoldersArr.clear();
        mSkippedFiles.clear();
        mSkippedLinks.clear();
    }
    trace("Start of writeBackupsetObjectsToFile  ");
    isQuotaExceededDisplayOnce = false;
    logMultipleMacBackupFolder();
    const bool rulesKnown = loadExclusionsForRun();
    calculateSizeInBackground();
    mBackupsetCountOnTheFly = -1;
    mRun.isUpdatedLogFileTransferDetails = isUpdatedUserLogoutMsg = isUpdatedquotaDetailsMsg = false;
    // Every session line ends with its own line feed; a second one would leave a blank line.
    const QString contents = "Contents of the Backup set: " + backupSet.join("; ");
    TSBackupProgressLogger::progressLogger().logDaemonSession(contents, true);
    TSBackupProgressLogger::progressLogger().writeSessionLog(contents, mSessionFilePath, true);
    prepareScheduleProcessFolder();
    mBackupsetFileCount = 0;
    mIsBackupRunning = true;
    mRun.mTotalFileCount = 0;
    mFilesEnumerationDone = false;
    OnlineLogController::SharedOnlineLogController().SetSessionPath(pathForApplicationFile(kRootUserFolder) +
                                                                    "/SessionUpload/Sch");
    return {true, pathForApplicationFile(kScheduleBackupProgressFilePath),
            rulesKnown ? mExclusions.topLevelEntries(backupSet) : QStringList()};
}

void NorvaneDaemonController::logMultipleMacBackupFolder() {
    const QString path = pathForApplicationFile(kMultiplePCStateFilePath);
    const QVariantMap state = PropertyList::readDictionary(path).value(currentNorvaneUserName()).toMap();
    if (!QFileInfo::exists(path) || !isMultipleMacOn(state))
        return;
    const QString line = QString("Multiple Mac Backup option has been enabled : %1")
                             .arg(state.value("MultipleMacFolderName").toString());
    TSBackupProgressLogger::progressLogger().writeSessionLog(line, mSessionFilePath, true);
    TSBackupProgressLogger::progressLogger().logDaemonSession(line, true);
}

// The run's exclusion rules from the user's entry of the application preferences. The default
// exclusions get this system's own on top (see BackupExclusions), and a rule written with a
// closing "/" names the same folder as one without. False, with the reason in the session log,
// when the preferences cannot be read and were never read before: the run then lists nothing,
// rather than everything the user excluded.
bool NorvaneDaemonController::loadExclusionsForRun() {
    const QString preferencePath = pathForApplicationFile(kApplicationPreferenceFile);
    trace(QString("mainAppPlistFilePath:(%1)\n").arg(preferencePath));
    const std::optional<ApplicationPreferences::Settings> stored =
        ApplicationPreferences(preferencePath).read();
    if (!stored) {
        const QString line =
            QString(
                "Unable to perform the Backup operation, Reason : The exclusions could not be read from %1.")
                .arg(preferencePath);
        TSBackupProgressLogger::progressLogger().writeSessionLog(line, mSessionFilePath, true);
        TSBackupProgressLogger::progressLogger().logDaemonSession(line, true);
        return false;
    }
    const ApplicationPreferences::UserSettings user = stored->user(gNorvaneUserName);
    QVariantMap userExclusions = BackupExclusions::withoutTrailingSlashes(user.userSpecifiedExclusions());
    Extention::filterUnselectedEntries(userExclusions);
    mExclusions.setRules({BackupExclusions::defaultExclusionsForRun(user.defaultExclusions()), userExclusions,
                          user.partialFileExclusions(), stored->excludesHiddenFiles(),
                          BackupExclusions::mountedVolumeRoots()});
    return true;
}

// The folder of the run's lists, the user's own; an Orka run's private key is written there for
// the transfer tool and goes with the folder at the end of the run.
void NorvaneDaemonController::prepareScheduleProcessFolder() {
    const QString folder = pathForApplicationFile(kScheduleBackupFolderPath);
    PrivateFolder::ensure(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!runEngineKind().takesKeyFile())
        return;
    mPrivateKeyFilePath = folder + "/tskey.txt";
    tessaryExtension::saveToFile(privateKeyValueForUser(guserName), mPrivateKeyFilePath);
}

// The files of the list count among those the run did not back up (they were listed but never
// transferred); the session log says why.
void NorvaneDaemonController::reportUnwrittenList(int files) {
    TSLogger::writeSessionLog(
        QString("Unable to back up %1 files. Reason: the list of files to transfer could not be written.")
            .arg(files),
        mSessionFilePath);
}

void NorvaneDaemonController::publishWrittenList(const QString& path, int engine, bool firstOfEngine,
                                                 int fileCount) {
    ++mBackupsetFileCount;
    mRun.mTotalFileCount = fileCount;
    // A run that ended meanwhile (a list it could not write stops it) starts no engine.
    if (!firstOfEngine || !mIsRunning)
        return;
    if (engine == 1)
        fireBackupProcessForEnginge1WithFile(path);
    else
        fireBackupProcessForEnginge2WithFile(path);
}

void NorvaneDaemonController::finishFileListWriting(const FileListWalk& walk) {
    const int fileCount = walk.fileCount();
    mRun.mTotalFileCount = fileCount;
    switch (walk.outcome()) {
    case FileListWalk::Outcome::Completed:
        if (walk.listsWritten() == 0)
            endWriterWithoutLists(fileCount);
        return;
    case FileListWalk::Outcome::CancelledAtEntry:
        trace("Close Progress window.4");
        endWriterForCancel("Retry count set to zero called from write Backup set objects to file function",
                           fileCount);
        return;
    case FileListWalk::Outcome::CancelledInFolder:
        trace("Close Progress window.6");
        endWriterForCancel("Retry count set to zero called from write Backup set objects to file1 function",
                           fileCount);
        return;
    case FileListWalk::Outcome::QuotaStop:
        trace("Close Progress window.5");
        stopWriterForQuota(fileCount);
        return;
    case FileListWalk::Outcome::Abandoned:
        trace(QString("mIsRunning:%1  mIsBackupRunning:%2    mIsBackupCancel:%3  mFilesEnumerationDone:%4")
                  .arg(int(mIsRunning))
                  .arg(int(mIsBackupRunning))
                  .arg(int(mIsBackupCancel))
                  .arg(int(mFilesEnumerationDone.load())));
        trace(QString("mFilesEnumerationDone:%1  mRetryCountEngine1:%2  mRetryCountEngine2:%3")
                  .arg(int(mFilesEnumerationDone.load()))
                  .arg(mRun.mRetryCountEngine1)
                  .arg(mRun.mRetryCountEngine2));
        return;
    }
}

// A cancel (or the account's maintenance) met by the walk: while an engine runs, its end closes
// the run; otherwise nothing else would, so the writer does.
void NorvaneDaemonController::endWriterForCancel(const char* retryTrace, int fileCount) {
    if (isAnyEngineRunning())
        return;
    closeBackupProgressWindow();
    trace(retryTrace);
    postScheduleSettings();
    writerStopTail(fileCount);
}

void NorvaneDaemonController::stopWriterForQuota(int fileCount) {
    closeBackupProgressWindow();
    postScheduleSettings();
    deleteProcessFileList();
    resetRunAfterWriterStop(fileCount);
    mIsShuttingDown = true;
    writeQuotaExcededDetailsToLogSendnotification();
    trace("sendNotificationReports 8");
    logFileTransferCounts();
    clearSchedulerBackupStatus();
    cleanExecutables();
    writePermissionDeniedFoldersToLog();
    logoutStr();
    notifyDaemonWithOpCode("bckp");
    insertRecordForEngine(std::nullopt, mEngineOne.get(), true);
    insertRecordForEngine(std::nullopt, mEngineTwo.get(), true);
    writeSchedulerState("0");
    checkForSystemShutdown();
    mISCDPBackupRunning = false;
}

// Nothing of the backup set could be listed: the run ends as a failure, never as a success.
void NorvaneDaemonController::endWriterWithoutLists(int fileCount) {
    mIsBackupRunning = false;
    trace("Close Progress window.7");
    closeBackupProgressWindow();
    if (gCurrentSchedule)
        writeBackupFailureCountToFile(*gCurrentSchedule, "");
    isFailureMessage = true;
    postScheduleSettings();
    sendNotificationReports(" ");
    trace("sendNotificationReports 9");
    writerStopTail(fileCount);
}

void NorvaneDaemonController::resetRunAfterWriterStop(int fileCount) {
    mIsBackupRunning = mIsRunning = false;
    clearRetryState();
    mRun.mOperationStopedMidle = true;
    mRun.mTotalFileCount = fileCount;
}

void NorvaneDaemonController::writerStopTail(int fileCount) {
    deleteProcessFileList();
    resetRunAfterWriterStop(fileCount);
    logFileTransferCounts();
    clearSchedulerBackupStatus();
    cleanExecutables();
    writePermissionDeniedFoldersToLog();
    logoutStr();
    notifyDaemonWithOpCode("bckp");
    writeSchedulerState("0");
    mISCDPBackupRunning = false;
}

bool NorvaneDaemonController::setSourceFileContents(const QString& listPath, int engine) {
    return mListFiles.setSourceFileContents(listPath, engine == 1 ? 1 : 2);
}

bool NorvaneDaemonController::containsFileInSyncList(const QString& path) const {
    return RunSentFiles::containsFileInSyncList(path);
}

bool NorvaneDaemonController::containsFileInBackupFileLists(const QString& path,
                                                            NorvaneProcessLib* engine) const {
    return RunSentFiles::containsFileInBackupFileLists(path, engineNumber(engine));
}

bool NorvaneDaemonController::isMultipleMacEnabled() const {
    const QString path = pathForApplicationFile(kMultiplePCStateFilePath);
    if (!QFileInfo::exists(path))
        return false;
    return PropertyList::readDictionary(path)
        .value(currentNorvaneUserName())
        .toMap()
        .contains("EnableMultipleMacBackupKey");
}

bool NorvaneDaemonController::updateTransferFilesForEngine(NorvaneProcessLib* engine, double* availableLimit,
                                                           double) {
    return mListFiles.updateTransferFilesForEngine(engine == mEngineOne.get() ? 1 : 2, availableLimit);
}

bool NorvaneDaemonController::writeFile(const QVariantMap& details) {
    return RunListFiles::writeFile(details);
}

QString NorvaneDaemonController::scheduleBackupListPath(int number) const {
    return mListFiles.listPath(number);
}
