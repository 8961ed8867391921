/*
 * Turns the last user's settings into a running folder watch and interval timer, and holds helpers
 * for the continuous run. initializeCDP compares the user, the interval and the backup set file's
 * modification time with the remembered ones, and from that does nothing, restarts or starts
 * afresh. Each timer round then goes through checkCDP to startCDPBackup. The watcher is always
 * stopped before it is started again, and another account's pending changes are dropped before the
 * new watch begins.
 */
#include "NorvaneDaemonController.h"

#include "CDPSettings.h"
#include "Clock.h"
#include "ContinuousProtectionWatch.h"
#include "DaemonTrace.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>

namespace {

constexpr int kSessionOperationContinuousBackup = 11;
constexpr int kShortestInterval = 1;
constexpr int kLongestInterval = 3600;
constexpr qint64 kLargestContinuousFile = 524288000;
// The date part of a "Continuous_Backup %m-%d-%Y-%H-%M-%S" name: one log serves a whole day.
constexpr qsizetype kSessionTimeSuffix = 9;
constexpr qsizetype kSessionDateLength = 10;
const char* const kSessionSeparator = "--------------------------------------------------\n";

} // namespace

void NorvaneDaemonController::initializeCDP() {
    const QString user =
        continuousProtectionUser(LoginDetails(pathForApplicationFile(kLastUserLoginDetailsFilePath)).read());
    const QString setFile = fillTemplate(TSLocalizedString("BackupsetPath"), {user});
    const QVariantList backupSet = PropertyList::read(setFile).toList();
    const CDPSettings::Settings settings = CDPSettings(CDPStateFilePathForUser(user)).read();
    const int enabled = settings.enabled;
    if (enabled == 0 || backupSet.isEmpty()) {
        // Clearing the remembered interval makes the comparison below fail once protection is
        // enabled again, so the same user's watch restarts even with unchanged settings.
        mCDPPreviousSelectionState = mCDPPreviousTimeInterval = 0;
        stopCDP();
        return;
    }
    const QVariantMap configuration{{"backupsetArray", backupSet}, {"excludelist", QStringList{".DS_Store"}}};
    const int frequency = settings.frequency;
    // A frequency of 1 means 30 seconds and other values count minutes: 5 gives 300 seconds, 60
    // gives the longest allowed 3600, and 61 gives 3660, which is out of range.
    const int interval = frequency == 1 ? 30 : frequency * 60;
    const bool inRange = interval >= kShortestInterval && interval <= kLongestInterval;

    if (user == mPreviousCDPUser) {
        const QString date = backupSetModificationText(setFile);
        // The usual tick ends here and leaves the timer and the watcher untouched; restarting them
        // each time would set the interval back to its beginning.
        if (interval == mCDPPreviousTimeInterval && date == LMDOfBackupSetFile)
            return;
        if (!inRange)
            return;
        // The old watcher thread must have ended before startWatcherThread replaces it.
        stopCDP();
        LMDOfBackupSetFile = date;
        startCDPTimer(interval);
        trace(QString("STARTMonitoring --:%1; %2").arg(interval).arg(mCDPPreviousTimeInterval));
        mProtectionWatch->startWatcherThread(configuration);
        mCDPPreviousSelectionState = enabled;
        mCDPPreviousTimeInterval = interval;
        return;
    }

    forgetPreviousCDPUser();
    // The new user is not remembered in this case, so the next tick takes this path again.
    if (!inRange)
        return;
    LMDOfBackupSetFile = backupSetModificationText(setFile);
    startCDPTimer(interval);
    mPreviousCDPUser = user;
    trace(QString("STARTMonitoring ********:%1; %2").arg(interval).arg(mCDPPreviousTimeInterval));
    mProtectionWatch->startWatcherThread(configuration);
    mCDPPreviousSelectionState = enabled;
    mCDPPreviousTimeInterval = interval;
}

QString NorvaneDaemonController::continuousProtectionUser(const LoginDetails::Details& loginDetails) const {
    const QString user = loginDetails.norvaneUsername();
    // The name is filled into the path of the backup set file, where a separator or a dot name
    // would lead to another folder.
    if (user.contains('/') || user.contains(QChar(0)) || user == QLatin1String("..") ||
        user == QLatin1String(".")) {
        trace("Continuous protection ignores the account name of the login details: it cannot name a folder");
        return QString();
    }
    return user;
}

// Another account (or the first start): what was running or pending for the previous one ends
// here. The cancel takes effect through the run's own end; nothing waits for it. A scheduled run
// under way is no continuous run: its flags, account and job stay as they are.
void NorvaneDaemonController::forgetPreviousCDPUser() {
    mCDPPreviousSelectionState = mCDPPreviousTimeInterval = 0;
    if (!mPreviousCDPUser.isEmpty())
        stopCDP();
    // The flag limits the cancel to a continuous run.
    if (mISCDPBackupRunning) {
        cancelBackupProcess();
        mIsRunning = mISCDPBackupRunning = false;
    }
    // Taking the queued paths empties the queue; the result is not needed.
    mProtectionWatch->filesToBackup().dataArray();
    mCDPBackupFiles.clear();
}

QString NorvaneDaemonController::backupSetModificationText(const QString& path) const {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    // The nanoseconds are padded to nine digits, so 12 seconds and 5000 nanoseconds give
    // "12.000005000". Two saves within one second can thus still be told apart.
    return QString("%1.%2")
        .arg(qint64(status.st_mtim.tv_sec))
        .arg(qint64(status.st_mtim.tv_nsec), 9, 10, QChar('0'));
}

void NorvaneDaemonController::startCDPTimer(int seconds) {
    delete mCDPTimer;
    mCDPTimer = new QTimer(this);
    // The period is in milliseconds: 30 seconds give 30000 at scale 1.0, and 30 at scale 0.001.
    mCDPTimer->setInterval(int(seconds * 1000 * mCDPIntervalScale));
    // A round, like the daemon's other ticks, never starts inside another tick's wait.
    connect(mCDPTimer, &QTimer::timeout, this, [this] { guardedTick([this] { checkCDP(); }, "checkCDP"); });
    mCDPTimer->start();
}

void NorvaneDaemonController::stopCDP() {
    delete mCDPTimer;
    // The pointer must be cleared, as cdpTimerInterval and the next delete both use it.
    mCDPTimer = nullptr;
    if (mProtectionWatch->stopWatcher())
        trace("stopMonitoring while switching to another a/c 1");
}

int NorvaneDaemonController::cdpTimerInterval() const {
    return mCDPTimer ? mCDPTimer->interval() : 0;
}

void NorvaneDaemonController::checkCDP() {
    startCDPBackup();
}

QStringList NorvaneDaemonController::filterBackupSetForCDP(const QStringList& paths) const {
    QStringList kept;
    for (const QString& path : paths) {
        struct stat status {};
        // A path that stat cannot reach, such as a file deleted since it was queued, drops out. A
        // file of exactly 524288000 bytes (500 * 1024 * 1024) stays in.
        if (::stat(QFile::encodeName(path).constData(), &status) == 0 &&
            status.st_size <= kLargestContinuousFile)
            kept.append(path);
    }
    return kept;
}

bool NorvaneDaemonController::checkAnyScheduleJobNow() const {
    const QDateTime now = Clock::now();
    for (const NorvaneScheduleItem& item : SchedulesArchive::read()) {
        if (!item.scheduleTime().isValid())
            continue;
        // The division cuts off the seconds: 59 seconds give 0 and do not count, 4 minutes 59
        // seconds give 4 and do, and 5 minutes do not. A job whose time has passed gives 0 or
        // less.
        const qint64 minutes = now.msecsTo(item.scheduleTime()) / 60000;
        if (minutes >= 1 && minutes <= 4)
            return true;
    }
    return false;
}

void NorvaneDaemonController::createLogForCDPOperation() {
    const QString folder = QString("%1/SessionLogs/").arg(pathForApplicationFile(kApplicationRootFolderPath));
    const QString newName = TSLogger::constructSessionFileNameforOperarion(kSessionOperationContinuousBackup);
    const QString newDate = newName.section(' ', 1);
    // The new name stands unless the loop finds a log of the same day; a folder that does not
    // exist yet lists no entries.
    mSessionFilePath = folder + newName;
    for (const QString& entry : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        if (entry.startsWith('.') || !entry.contains(' '))
            continue;
        const QString date = entry.section(' ', 1);
        // The date and time part has 19 characters; without the 9 of "-%H-%M-%S" the 10 of
        // "%m-%d-%Y" are left to compare.
        const qsizetype compared = date.size() - kSessionTimeSuffix;
        // A name too short to hold a date is never taken for today's log.
        if (entry.section(' ', 0, 0) != QLatin1String("Continuous_Backup") || compared < kSessionDateLength)
            continue;
        if (date.left(compared) == newDate.left(compared)) {
            mSessionFilePath = folder + entry;
            break;
        }
    }
    PrivateFolder::ensure(folder);
    TSBackupProgressLogger& logger = TSBackupProgressLogger::progressLogger();
    // The separator line sets this session apart from earlier ones in the same day's log.
    logger.writeSessionLog(QString::fromLatin1(kSessionSeparator), mSessionFilePath, true);
    logger.writeSessionLog(QString("Successfully logged on to '%1' account").arg(currentNorvaneUserName()),
                           mSessionFilePath, true);
}

void NorvaneDaemonController::setUserData(const LoginDetails::Details& loginDetails) {
    // Names, password and server are replaced together, so that they all belong to one account.
    setRunUserNames(loginDetails.norvaneUsername(), loginDetails.tessaryUserName());
    gPasswordString = loginDetails.norvanePassword();
    gUserAtServer = loginDetails.userAtServer();
    gServerName = loginDetails.serverName();
}
