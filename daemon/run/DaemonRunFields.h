#pragma once

#include "NorvaneScheduleItem.h"
#include "ProgressWindowState.h"
#include "RunExclusions.h"
#include "RunOutputState.h"
#include "RunProfile.h"
#include "RunState.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class QTimer;

// The fields of the daemon's controller that its areas share while a run goes on, with the
// names the runs' design gives them. The controller derives from it; it holds no behaviour.
struct DaemonRunFields : RunOutputState {
    // --- Run fields shared by the areas ---
    // The run's counts, the guards of its end and its engines' retry state.
    RunState mRun;
    // Where the scheduled run's engines take their options from.
    const RunProfile mRunProfile = RunProfile::daemon();
    std::optional<NorvaneScheduleItem> gCurrentSchedule;
    QString gSchedulerReferenceFilePath;
    QString gPasswordString;
    QString gUserAtServer;
    QString gServerName;
    QString gQuotaServerName;
    QString gNorvaneUserName;
    QString guserName;
    QDateTime userScheduledDate;
    QString userFrequency;
    QString mSessionFilePath;
    QString mSchedulerState = QStringLiteral("0");
    QString mTessaryExecutorPath;
    QString mConsoleUserName;
    QString userNameForValidAccount;
    QString mFolderNameForMultiplePCBackup;
    QString mDestinationPath = QStringLiteral("/");
    QStringList mSelectedFilePaths;
    QDateTime oldScheduleTime;
    // Jobs a restart of the daemon interrupted, as start-up found them: their time stays the
    // user's, and their re-run falls due a little after it.
    QList<NorvaneScheduleItem> mInterruptedJobs;
    // The current run is the re-run of a job a restart interrupted.
    bool mIsRerunAfterRestart = false;
    QDateTime scheduleStartTime;
    QDateTime nextScheduleTime;
    double mTotalAvailableQuota = 0;
    int mVerificationFailedCount = 0;
    int mLocationCallCount = 0;

    bool mIsRunning = false;
    bool mIsBackupRunning = false;
    bool mIsBackupCancel = false;
    bool mISScheduleBackup = false;
    bool mISCDPBackupRunning = false;
    bool isRestore = false;
    bool mAccountUnderMaintananceErrFlag = false;
    bool mLogOnce = false;
    bool mIsShuttingDown = false;
    bool memailNotify = false;
    // Lines of the run's record could not be written (a full disk): the record is not whole.
    bool mRecordsLost = false;
    bool mIsUseSSL = false;
    bool mIsOrkaUser = false;
    bool mIsBusinessUser = false;
    bool isScheduleTimePassed = false;
    bool isValidUserFlag = false;
    bool isQuotaExceededDisplayOnce = false;
    bool isFailureMessage = false;
    bool isUpdatedUserLogoutMsg = false;
    bool isUpdatedquotaDetailsMsg = false;
    bool mSentOnce = false;
    bool mIsSystemInIdleState = false;
    bool mIsMultipleMacBackup = false;
    bool isProgressActivated = false;
    bool isBackupSetNil = false;

    // What the progress window shows; the run reads it, never the window.
    ProgressWindowState mProgressState;

    // --- Run fields of engine output and errors ---
    // Files not transferred, path -> reason.
    QVariantMap mUnTransferredBackupFileList;
    QVariantMap mUnTransferredRestoreFileList;
    // Folders the file-list writer could not read; filled by its thread, so guarded by mLock.
    QStringList mPermissionDeniedFoldersArr;
    double timeElapsedSeconds = 0;
    bool mEnableCutoffFlag = false;
    QDateTime cutOffTime;
    bool mIsCutoffBackup = false;
    bool mBackupRestoreProgressDisplayed = false;
    // Which engine owns the progress window's current-file line: 0-1 engine one, 2-3 engine two.
    unsigned mSwapCount = 0;
    bool specialErrorOnAccountMove = false;
    int mISEncFailedCount = 0;
    bool mOrkaQuotaExceeded = false;
    // The run's journals of backed-up files for the local file-list database, written on the
    // writer's worker; made with the run's first file, finished by the flush.
    std::shared_ptr<class EngineJournalWriter> mJournalWriter;

    // --- Run fields of the file-list writer and engine start ---
    // The run's exclusion rules: loaded as the writer starts, asked by its thread.
    RunExclusions mExclusions;
    // Paths the writer left out because a line feed, carriage return or NUL would split them in a
    // list; filled by its thread, so guarded by mLock.
    QStringList mSkippedFiles;
    // The symbolic links the writer met and the engines do not send; guarded by mLock.
    QStringList mSkippedLinks;
    // The changed files a continuous run left out for their size, set as it starts; guarded by
    // mLock with the lists above, which the run's outcome counts with it.
    QStringList mSkippedLargeFiles;
    // The pipes, sockets and devices the writer met, which the engines do not send either; guarded
    // by mLock.
    QStringList mSkippedSpecialFiles;
    QString mPrivateKeyFilePath;
    // The elapsed-time timer of the progress window, made by the first engine start of a run.
    QTimer* backupRestoreElapsedTimer = nullptr;
    // "--bw-file=" options of an Orka run: the engine being started, engine one, engine two.
    QString mBandwidthFilePath;
    QString mBandwidthFilePath1;
    QString mBandwidthFilePath2;
    bool isPause = false;
    // The Orka port option; the account check switches it to "--port=873" for a local server.
    QString PORTNUMBER = QStringLiteral("--port=443");
    std::shared_ptr<class ThumbnailController> mThumbnailController;

    // --- Run fields of engine end and clean-up ---
    // Multiplies the run's waits (retry delays, the wait for the writer, the pause after a stop,
    // the wait for a continuous run to give way to a scheduled job).
    double mRunWaitScale = 1.0;

    // --- Continuous protection ---
    // Changed paths waiting for a continuous run.
    QStringList mCDPBackupFiles;
    // --- Fields of sizes, throttle and pause, and run reports ---
    QString mCurrentThrottleValue;
    // When the run's report began; cleared once it is sent.
    QDateTime scheduleFinishTime;
    std::shared_ptr<class RunSizeCalculation> mRunSizeCalculation;
    // --- Accounts, quota, tunnel, login details, multiple computer ---
    // When the server lookup last ran for each storage user: hourly limit and Orka daily limit.
    QMap<QString, QDateTime> mScriptCalledUserDict;
    QMap<QString, QDateTime> mScriptCalledUserDictPerday;
    int mGetLocationAllCallCount = 0;
    // A lookup has been made in this run.
    bool mScriptCall = false;
    bool LOCALSERVER = false;
    bool mUploadSessionLogCalledOnce = false;
    // The run's client tunnel; stopped by its recorded pid, checked to be the tunnel program.
    std::shared_ptr<class SslTunnel> sslTask;
    // The retry pauses of a failed server lookup, in milliseconds, scaled like the run's waits.
    QList<int> mLookupRetryWaitsMs{30000, 60000, 60000};
};
