#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "Clock.h"
#include "DaemonPreferences.h"
#include "DaemonTrace.h"
#include "DaemonWindows.h"
#include "DateFormat.h"
#include "DictionaryFile.h"
#include "EngineEndFigures.h"
#include "EngineKind.h"
#include "Extention.h"
#include "MultipleMacState.h"
#include "NorvaneProcessLib.h"
#include "PathTemplate.h"
#include "ProgressWindowView.h"
#include "ProxyController.h"
#include "RunSizeCalculation.h"
#include "ThumbnailController.h"
#include "TwoEngineRun.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kElapsedTimerIntervalMs = 1000;

} // namespace

// Steps after the run's checks: the run's state, preferences, cancel and throttle files, the
// progress window, the file-list database record, and the file-list writer, which starts the
// engines. The run starts unpaused as the writer starts, past the checks, so that a start
// refused while another run goes on never lets that run's pause go.
void NorvaneDaemonController::startTransfers() {
    prepareTransferState();
    bool showProgress = true;
    readTransferPreferences(&showProgress);
    startRSyncOperation();
    if (mIsUseSSL)
        launchStunnel();
    if (runEngineKind().readsRateFiles())
        setOrkaBandwidthFileForUser(isNorvaneApplication() ? gNorvaneUserName : guserName);
    bandwidthThrottingValueWriteToFile();
    loadBackupDefaults();
    prepareProgressWindowForRun(showProgress);
    mTotalSize = 0;
    runSizeCalculation().clearTotal();
    recordRunForFileList();
    prepareThumbnailsForRun();
    startFileListWriter();
    readCutoffForRun();
}

void NorvaneDaemonController::prepareTransferState() {
    runForAccountKind(true);
    resetRunEndState();
    Extention::setTotalSizeValue(0);
    mTotalSyncFileList.clear();
    mEngineOnePreviousSizeTemp = 0;
    mEngineOneBackupFileList.clear();
    mEngineTwoBackupFileList.clear();
    stopElapsedTimer();
    mRun.mISFileExcluded = mRun.mFilesEnumerationDone = mRun.mFilesEnumerationComplete = false;
    mRun.isEngine1EnumerationChecked = mRun.isEngine2EnumerationChecked = false;
    mRun.didEnumerationWakeup = true;
    mRun.mBackupsetFileCount = 0;
    mRun.mBackupsetCountOnTheFly = -1;
}

void NorvaneDaemonController::readTransferPreferences(bool* showProgress) {
    const std::optional<DaemonPreferences::Settings> preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).read();
    // Damage never switches SSL off (the run's start refuses a file it never could read).
    mIsUseSSL = preferences ? preferences->useSSL() : true;
    *showProgress =
        preferences.value_or(DaemonPreferences::Settings()).showProgressForScheduledJob().value_or(true);
}

void NorvaneDaemonController::prepareProgressWindowForRun(bool showProgress) {
    mProgressState.page = ProgressWindowState::Page::Enumeration;
    mProgressState.enumerating = true;
    mProgressState.windowTitle = !gNorvaneUserName.isEmpty() && isNorvaneApplication()
                                     ? QString("%1: Norvane progress").arg(gNorvaneUserName)
                                     : QString("%1: Tessary progress").arg(guserName);
    renderProgressWindow();
    // After the window's boxes exist: each new box clears the title.
    if (mWindows)
        mWindows->setGlobalTitle("Scheduled backup is in progress...");
    if (!showProgress || !mayShowProgressForRun())
        return;
    if (ProgressWindowView* window = progressWindowView())
        window->present();
}

// The window is for a console user whose recorded state shows this run's progress; a logout
// record without the user hides it.
bool NorvaneDaemonController::mayShowProgressForRun() {
    if (isConsoleUserNameNIL() || mISCDPBackupRunning)
        return false;
    if (!QFileInfo::exists(pathForApplicationFile(kLogoutStatePath)))
        return true;
    const QString user = currentUserName();
    for (const QVariant& value : readLogoutState()) {
        const QVariantMap entry = value.toMap();
        if (entry.value("UserName").toString() == user)
            return entry.value("BackupProgressState").toBool() && !entry.value("LoginState").toBool() &&
                   !entry.value("LogoutState").toBool();
    }
    return false;
}

void NorvaneDaemonController::recordRunForFileList() {
    const MultipleMacState states(pathForApplicationFile(kMultiplePCStateFilePath));
    states.createWhenMissing();
    const MultipleMacState::Entry state = states.entryFor(currentNorvaneUserName());
    mIsMultipleMacBackup = state.choice == MultipleMacState::Choice::On;
    mFolderNameForMultiplePCBackup = mIsMultipleMacBackup ? state.folderName : "";
    setBackupUserDetail(Clock::now().toUTC().toString("yyyy-MM-dd HH:mm:ss") + " +0000", "BKPTimestamp");
    setBackupUserDetail(mIsMultipleMacBackup, "ISMultiplePCEnabled");
    if (mIsMultipleMacBackup)
        setBackupUserDetail(mFolderNameForMultiplePCBackup, "MultiplePCName");
    setBackupUserDetail(true, "IsScheduleBackupRun");
    setBackupUserDetail(isAutosyncEnabledForUser(gNorvaneUserName), "ISAutosyncEnabled");
}

void NorvaneDaemonController::prepareThumbnailsForRun() {
    if (!runEngineKind().makesThumbnails())
        return;
    if (!mThumbnailController)
        mThumbnailController = std::make_shared<ThumbnailController>();
    mThumbnailController->initialiseWithsetDestinationFolder(
        pathForApplicationFile(kRootUserFolder) + "/Thumbs_" +
        DateFormat::format(Clock::now(), " %m-%d-%Y-%H-%M-%S"));
}

void NorvaneDaemonController::startFileListWriter() {
    TwoEngineRun& run = runForAccountKind();
    run.start(mSelectedFilePaths);
    mFileListWriter = run.walkThread();
}

void NorvaneDaemonController::readCutoffForRun() {
    const ApplicationPreferences::UserSettings user =
        ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
            .read()
            .value_or(ApplicationPreferences::Settings())
            .user(gNorvaneUserName);
    mEnableCutoffFlag = user.isCutoffEnabled();
    cutOffTime = user.cutoffTime();
}

void NorvaneDaemonController::fireBackupProcessForEnginge1WithFile(const QString& listPath) {
    if (bNoBackup2GBLimit && isQuotaExceededforUser(gNorvaneUserName)) {
        isFailureMessage = true;
        writeQuotaExcededDetailsToLogSendnotification();
        trace("sendNotificationReports 10");
        return;
    }
    mBackupRestoreProgressDisplayed = false;
    runEngineKind().firstStart(*this, 1, listPath);
}

void NorvaneDaemonController::fireBackupProcessForEnginge2WithFile(const QString& listPath) {
    if (bNoBackup2GBLimit && isQuotaExceededforUser(gNorvaneUserName))
        return;
    mBackupRestoreProgressDisplayed = false;
    runEngineKind().firstStart(*this, 2, listPath);
}

// Only engine one's start runs the elapsed time. The list of an account with a known quota is
// measured, and trimmed to what fits, before the engine starts; through the tunnel, both wait
// until the tunnel has started.
void NorvaneDaemonController::startClassicEngine(int engine, const QString& listPath) {
    if (!takeFirstList(engine, listPath))
        return;
    afterTunnelStart([this, engine] {
        calculateBackupDataSizeForEngine(engine == 1 ? mEngineOne.get() : mEngineTwo.get(),
                                         [this, engine] { launchClassicEngine(engine); });
    });
}

// A list counts as handed over when its engine takes it, not when the engine starts: a classic
// engine waits for the tunnel and its size run after taking its first list, and the other engine,
// ending meanwhile, must be given the list after both first lists, not the one still waiting.
bool NorvaneDaemonController::takeFirstList(int engine, const QString& listPath) {
    if (!runForAccountKind().takeList(engine, listPath))
        return false;
    ++mRun.mBackupsetCountOnTheFly;
    return true;
}

void NorvaneDaemonController::launchClassicEngine(int engine) {
    const QString operation = QString("fireBackupProcessForEnginge%1WithFile").arg(engine);
    trace("Start of " + operation + "  ");
    if (!runForAccountKind().launchEngine(engine, EngineStart::Way::FirstStart))
        return;
    traceEngineStarted(engine, QString("PC Flag is (%1)").arg(int(mIsUseSSL)));
    if (engine == 1)
        startElapsedTimer();
    trace("Exit of " + operation + "  ");
}

void NorvaneDaemonController::reportEngineNotStarted(NorvaneProcessLib* engine) {
    runForAccountKind().reportNotStarted(engine);
}

void NorvaneDaemonController::startOrkaEngine(int engine, const QString& listPath) {
    OrkafireBackupProcessForEngine(engine, listPath);
}

void NorvaneDaemonController::OrkafireBackupProcessForEngine(int engine, const QString& listPath) {
    mIsUseSSL = false;
    mBandwidthFilePath = engine == 1 ? mBandwidthFilePath1 : mBandwidthFilePath2;
    trace("Start of fireBackupProcessForEnginge1WithFile");
    if (!takeFirstList(engine, listPath) ||
        !runForAccountKind().launchEngine(engine, EngineStart::Way::FirstStart))
        return;
    traceEngineStarted(engine, QString("PC Flag is %1").arg(int(mIsUseSSL)));
    if (engine == 1) {
        mProgressState.enumerating = false;
        mProgressState.page = ProgressWindowState::Page::Progress;
        renderProgressWindow();
    }
    startElapsedTimer();
}

// The command line holds no secret: the passwords travel in the engine's environment.
void NorvaneDaemonController::traceEngineStarted(int engine, const QString& pcFlag) {
    const NorvaneProcessLib* started = engine == 1 ? mEngineOne.get() : mEngineTwo.get();
    trace(pcFlag + ' ' + started->arguments().mid(1).join(' '));
}

// The multiple-computer folder the run backs up into, when it is one plain folder name.
QString NorvaneDaemonController::multipleMacFolder() const {
    if (mDestinationPath == QLatin1String("/") || mDestinationPath.isEmpty())
        return QString();
    if (!PathTemplate::isPlainName(mDestinationPath)) {
        trace(QString(
                  "The multiple-computer folder (%1) is not a folder name: the backup goes to the account's "
                  "top folder")
                  .arg(mDestinationPath));
        return QString();
    }
    return mDestinationPath;
}

// The run's files and account values for one engine's start; the engine kind and the profile
// decide which of them its command line carries.
EngineStart NorvaneDaemonController::engineStartFor(int engine, EngineStart::Way way,
                                                    const QString& proxyOption) const {
    EngineStart start;
    start.way = way;
    start.engine = engine;
    start.tool = mTessaryExecutorPath;
    start.sourceList =
        pathForApplicationFile(engine == 1 ? kSchedulerSourceAFilePath : kSchedulerSourceBFilePath);
    start.errorLog =
        pathForApplicationFile(engine == 1 ? kSchedulerEngine1ErrorPath : kSchedulerEngine2ErrorPath);
    start.cancelFile = schedulerCancelFilePath();
    start.tempFolder = pathForApplicationFile(kRootUserFolder);
    start.bandwidthOption = mBandwidthFilePath;
    start.proxyOption = proxyOption;
    if (!isDefaultKeySetForUser(currentTessaryUserName()))
        start.privateKeyFile = mPrivateKeyFilePath;
    start.user = currentTessaryUserName();
    start.server = gServerName;
    start.tunnel = mIsUseSSL;
    start.tunnelPort = tunnelPort();
    start.orkaPortOption = PORTNUMBER;
    const QVariantMap state = DictionaryFile(pathForApplicationFile(kMultiplePCStateFilePath))
                                  .read()
                                  .value(currentNorvaneUserName())
                                  .toMap();
    if (state.contains("EnableMultipleMacBackupKey"))
        start.multipleComputerSwitch = state.value("EnableMultipleMacBackupKey").toString();
    start.computerFolder = multipleMacFolder();
    return start;
}

std::optional<QStringList> NorvaneDaemonController::commandLineFor(const EngineStart& start) {
    return TwoEngineRun::commandLineFor(runEngineKind(), mRunProfile, start, *mRunHost);
}

// A run is made for one engine kind, and every run starts with its own counts and engines; a run
// whose walk or engines still go on is kept.
TwoEngineRun& NorvaneDaemonController::runForAccountKind(bool anew) {
    const bool idle = !mTransfers || (!mTransfers->isAnyEngineRunning() && !mTransfers->isWalking());
    const bool otherKind = mTransfers && &mTransfers->kind() != &runEngineKind();
    if (!mTransfers || (idle && (anew || otherKind)))
        mTransfers = std::make_unique<TwoEngineRun>(mRunProfile, runEngineKind(), *mRunHost, mRun, *this);
    return *mTransfers;
}

void NorvaneDaemonController::startElapsedTimer() {
    if (backupRestoreElapsedTimer)
        return;
    timeElapsedSeconds = 0;
    mElapsedTimerStartDate = Clock::nowUtc();
    backupRestoreElapsedTimer = new QTimer(this);
    backupRestoreElapsedTimer->setInterval(kElapsedTimerIntervalMs);
    QTimer* timer = backupRestoreElapsedTimer;
    connect(timer, &QTimer::timeout, this, [this, timer] { updateBackupRestoreScreenTime(timer); });
    timer->start();
}

void NorvaneDaemonController::updateUIforSyncFiles() {
    EngineEndFigures(mEngineOne.get(), mEngineTwo.get(), *this, mRunProfile.engineEndProgress)
        .show(mProgressState);
    renderProgressWindow();
}

bool NorvaneDaemonController::isDefaultKeySetForUser(const QString& user) const {
    const QString path = pathForApplicationFile(kDefaultKeyPath);
    return QFileInfo::exists(path) &&
           DictionaryFile(path).read().value(user).toString() == QLatin1String("DEFAULT");
}

QString NorvaneDaemonController::privateKeyValueForUser(const QString& user) const {
    if (!PathTemplate::isPlainName(user))
        return QString();
    const QString path =
        QString("%1/%2/K7M3Q9T2W5X1Z4B8").arg(pathForApplicationFile(kApplicationRootFolderPath), user);
    const QString stored = tessaryExtension::loadStringFromFile(path);
    return stored.isNull() ? QString() : tessaryExtension::decryptedString(stored);
}
