#include "NorvaneforMacController.h"

#include "ApplicationPreferences.h"
#include "BackupSet.h"
#include "BackupSetSizeList.h"
#include "BackupSetSizeListJob.h"
#include "BackupSetSizes.h"
#include "BackupSetTables.h"
#include "BandwidthThrottle.h"
#include "Clock.h"
#include "ComputerName.h"
#include "FirstLoginNoticeText.h"
#include "MultipleMacChoice.h"
#include "MultipleMacController.h"
#include "NextRunRules.h"
#include "QuotaFile.h"
#include "RemoteBrowser.h"
#include "RunSizeCalculation.h"
#include "UserDefaults.h"
#include "tessaryExtension.h"

#include <QTimeZone>

BackupSetPaths NorvaneforMacController::backupSetPaths() const {
    BackupSetPaths paths;
    paths.referenceFile = writablePathForApplicationFile(kBackupsetPath);
    paths.checkStateFile = writablePathForApplicationFile(kNodeChecklistPath);
    paths.firstLoginMarker = writablePathForApplicationFile(kLoginCheckilePath);
    paths.loggedInList = writablePathForApplicationFile(kLoggedInUserNamesListPath);
    paths.sizeFile = writablePathForApplicationFile(kBackupsetSizePath);
    paths.preferencesFile = UserDefaults::path();
    return paths;
}

// The set is the logged-in account's: its files are named again for each account.
void NorvaneforMacController::bindBackupSetToAccount() {
    const QString account = isNorvaneApplication() ? mSession.gNorvaneUserName : mSession.guserName;
    mBackupSet->setAccount(backupSetPaths(), account, mSession.gNorvaneUserName);
    mBackupSet->loadExclusions();
}

void NorvaneforMacController::loadUsersBackupSet() {
    bindBackupSetToAccount();
    mBackupSet->loadUsersBackupSet();
    displayTimeMachineMessageIfInBackupSet(mBackupSet->selectedFilePaths());
}

void NorvaneforMacController::loadCheckState() {
    bindBackupSetToAccount();
    mBackupSet->loadCheckState();
}

// The site's set is a change of the set as an edit is: its sizes are measured, and the daemon
// asked for its folders', so that the table and the total follow the set now shown.
void NorvaneforMacController::updateBackupSetFromWeb() {
    trace(QStringLiteral("updateBackupSetFromWeb"));
    if (!mFlags.userLoggedIn)
        return;
    mBackupSet->updateBackupSetFromWeb();
    refreshLocalFiles();
    saveBackupSetForSizeCalculation();
}

void NorvaneforMacController::showFirstLoginNotice(const QStringList& addedFolders) {
    trace(QStringLiteral("showFirstLoginNotice"));
    if (mWindows)
        mWindows->showFirstLoginNotice(FirstLoginNoticeText::text(addedFolders));
}

ApplicationSchedules::Account NorvaneforMacController::scheduleAccount() const {
    ApplicationSchedules::Account account;
    account.norvaneUserName = mSession.gNorvaneUserName;
    account.storageUserName = currentTessaryUserName();
    account.scrambledPassword = tessaryExtension::encryptedString(currentTessaryUserPassword());
    account.userAtServer = currentTessaryUserAtServer();
    account.ssl = currentUseSSLState();
    account.quotaServer = mSession.gQuotaServerName;
    account.desktopNotification =
        ApplicationPreferences(UserDefaults::path()).readOrDefaults().desktopNotification().value_or(true);
    return account;
}

// A schedule the scheduler window makes is the logged-in account's, with its session's values;
// before a login the window falls back on the last login's details.
std::optional<NorvaneScheduleItem> NorvaneforMacController::sessionScheduleItem() {
    if (!mFlags.userLoggedIn)
        return std::nullopt;
    return ApplicationSchedules::itemForAccount(scheduleAccount(),
                                                mBackupSet->currentTessaryProcessReferenceFile());
}

// An account switched on for multiple computers without a folder name has this computer's folder
// stored before a schedule names it, so that the runs and the preferences name the same folder.
QString NorvaneforMacController::scheduleDestination(const QString& norvaneUser) const {
    return ApplicationSchedules::destinationForUser(norvaneUser,
                                                    mMultipleMac->rule().folderName(ComputerName::name()));
}

// The account's first schedule runs daily at the evening time proposed for today.
void NorvaneforMacController::createScheduleForDefaultBackupSet() {
    const ApplicationSchedules::Account account = scheduleAccount();
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime proposal =
        NextRunRules(now, QTimeZone::systemTimeZone()).recommendedCalendarDateForSchedule();
    const QString user = mSession.gNorvaneUserName;
    mSchedules.createScheduleForDefaultBackupSet(
        account, now, proposal, [this, user] { return scheduleDestination(user); },
        [this] { return mBackupSet->currentTessaryProcessReferenceFile(); });
}

// The account's schedule in the edit sheet over the main window; an account without one is offered
// the schedule a first login would get, on the scheduler's server.
void NorvaneforMacController::editScheduleOverMainWindow() {
    std::optional<NorvaneScheduleItem> proposed = sessionScheduleItem();
    if (!proposed)
        return;
    const QDateTime now = Clock::now().toLocalTime();
    const QDateTime proposal =
        NextRunRules(now, QTimeZone::systemTimeZone()).recommendedCalendarDateForSchedule();
    proposed->setScheduleTime(ApplicationSchedules::defaultRunTime(proposal, now));
    proposed->setUserAtServer(currentTessaryUserAtServerForScheduler());
    proposed->setServerName(mSession.gServerName);
    mScheduler.setShownUser(currentTessaryUserName());
    mScheduler.scheduleBackup(*proposed);
}

// The scheduler's sheets of the main window are shown there; once a sheet closes, the main
// window's next schedule is read again.
void NorvaneforMacController::watchScheduler() {
    connect(&mScheduler, &NorvaneSchedulerController::mainWindowSheetRequested, this, [this] {
        if (mWindows)
            mWindows->showScheduleSheet(mScheduler);
    });
    connect(&mScheduler, &NorvaneSchedulerController::mainWindowAlertRequested, this,
            [this](const QString& title, const QString& text) {
                if (!mWindows)
                    return;
                SheetRequest request;
                request.context = QStringLiteral("Schedule In Progress");
                request.title = title;
                request.text = text;
                request.defaultButton = QStringLiteral("OK");
                mSheets.sheetBegan(request.context);
                mWindows->beginSheet(request);
            });
    connect(&mScheduler, &NorvaneSchedulerController::sheetClosed, this,
            &NorvaneforMacController::displayNextSchedule);
}

void NorvaneforMacController::reloadBackupSetTable() {
    mTables->reloadBackupSetTable();
    renderMainWindow();
}

// The workers measure a copy of the selection and of the rules; the sizes come back here. The
// size list asks the daemon for the folders' sizes; its attempts follow each other at once, since
// the window's thread never waits.
void NorvaneforMacController::saveBackupSetForSizeCalculation() {
    mSizes->measure(mBackupSet->selectedFilePaths(), mBackupSet->exclusions());
    const QString account = isNorvaneApplication() ? mSession.gNorvaneUserName : mSession.guserName;
    mSizeList->write(BackupSetSizeList(mBackupSet->paths().sizeFile,
                                       writablePathForApplicationFile(kBackupsetSizeFlagPath)),
                     mBackupSet->selectedFilePaths(), account);
    calculateTotalBackupSize();
}

// A size measured here is newer than the one the list kept from the daemon's last measurement (files
// were added since, or a run sent them): it goes into the list too, which the quota's timer reads
// back, so that the window never falls back to the older figure. The marker of a path still being
// measured and what the rules leave out are no figures of the set.
void NorvaneforMacController::backupSetSizeMeasured(const QString& path, quint64 bytes) {
    mBackupSet->sizeMeasured(path, bytes);
    mTables->backupSetModel().sizeChanged(path);
    calculateTotalBackupSize();
    if (bytes != quint64(RunSizeCalculation::kSizeCalculation) &&
        !mBackupSet->exclusions().shouldExclude(path))
        mSizeList->storeMeasuredSize(BackupSetSizeList(mBackupSet->paths().sizeFile, QString()), path, bytes);
}

void NorvaneforMacController::calculateTotalBackupSize() {
    const BackupSetTotals totals =
        mBackupSet->totals(QuotaFile::figure(getQuotaDetails().value(QuotaFile::kTotalQuotaSize)));
    mWindow.backupSetPercent = int(totals.percentage);
    mWindow.backupSetSizeText = totals.text;
    mWindow.backupSetSizeWhite = totals.whiteText;
    renderMainWindow();
    followBackupSetTotal(totals.total);
}

bool NorvaneforMacController::hasBackupSetSelection() {
    return !mBackupSet->selectedFilePaths().isEmpty();
}

void NorvaneforMacController::clearBackupSetSelection() {
    emptyBackupSet();
}

// A disconnect empties the set in memory; from here nobody is logged in for the throttle either.
void NorvaneforMacController::emptyBackupSet() {
    mSizes->stop();
    mBackupSet->emptyOnDisconnect();
    mBrowser->forgetRootNames();
    mThrottle->setAccount({}, QString(), false);
    calculateTotalBackupSize();
}
