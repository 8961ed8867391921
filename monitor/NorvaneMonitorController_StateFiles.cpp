#include "NorvaneMonitorController.h"

#include "ApplicationPreferences.h"
#include "CDPSettings.h"
#include "Clock.h"
#include "DaemonPreferences.h"
#include "DictionaryFile.h"
#include "DistributedNotificationCenter.h"
#include "OperationStatusFile.h"
#include "QuotaFile.h"
#include "SchedulerState.h"
#include "SchedulesArchive.h"
#include "StateTextFile.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "ThrottleFiles.h"
#include "tessaryExtension.h"

#include <QFileInfo>
#include <QTime>

#include <cmath>

namespace {

constexpr double kQuotaReserve = 10.0;
const QString kViewScheduleDetails = QStringLiteral("ViewScheduleDetails");

void trace(const QString& message) {
    TSLogger::logMonitorTrace(message);
}

// A quota figure as the writers store it: scrambled, or the plain number older writers left.
std::optional<double> quotaFigure(const QVariant& value) {
    bool ok = false;
    if (value.typeId() != QMetaType::QString) {
        const double number = value.toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    const double plain = value.toString().toDouble(&ok);
    if (ok)
        return plain;
    const double unscrambled = tessaryExtension::decryptedString(value.toString()).toDouble(&ok);
    return ok && std::isfinite(unscrambled) ? std::optional<double>(unscrambled) : std::nullopt;
}

} // namespace

// Ten units or fewer left, after rounding, is the point to upgrade the account.
void NorvaneMonitorController::updateQuotaDisplay() {
    if (!mBrandA)
        return;
    const QString user = loginUsers().norvane;
    if (user.isEmpty())
        return;
    const QString path = userFile(kUserDetailsPath, user);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const QVariantMap stored = DictionaryFile(path).read();
    const std::optional<double> total = quotaFigure(stored.value(QuotaFile::kTotalQuotaSize));
    const std::optional<double> used = quotaFigure(stored.value(QuotaFile::kUsedQuotaSize));
    if (!total || !used) {
        trace(QString("The quota file %1 holds no figures; the quota is not shown").arg(path));
        return;
    }
    if (std::round(*total - *used) - kQuotaReserve > 0) {
        setIcon(TSLocalizedString("ApplicationIcon"));
        setToolTip(brandToolTip());
        return;
    }
    setIcon(kUpgradeIcon);
    setToolTip(QStringLiteral("You have exceeded the allocated quota limit. For further backups you have to "
                              "upgrade your account. Click the 'Upgrade Account' menu item to upgrade your "
                              "Norvane account"));
}

// The daemon sets the flag under the file's lock when a scheduled run failed too often; it is
// cleared the same way, on what the file holds at that moment. The tick never waits for the lock:
// while the daemon holds it, the next tick looks again.
void NorvaneMonitorController::displayScheduleDetails() {
    const QString user = loginUsers().web;
    if (user.isEmpty())
        return;
    const QString path = userFile(kBackupFailCountFilePath, user);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    bool show = false;
    const LockAttempt attempt = DictionaryFile(path).tryChange([&show](QVariantMap& values) {
        show = values.value(kViewScheduleDetails).toBool();
        if (show)
            values.insert(kViewScheduleDetails, false);
        return show;
    });
    if (attempt == LockAttempt::Busy) {
        trace(QString("The backup failure file of %1 is locked by another program; the next tick looks again")
                  .arg(user));
        return;
    }
    const bool changed = attempt == LockAttempt::Done;
    if (show && changed)
        manageSchedules();
    else if (show)
        trace(QString("The backup failure flag of %1 could not be cleared; the scheduler is not shown")
                  .arg(user));
}

QString NorvaneMonitorController::usernameOfJobInProgress() const {
    for (const NorvaneScheduleItem& item : SchedulesArchive::read())
        if (item.status() == 1)
            return mBrandA ? item.norvaneUserName() : item.username();
    return QString();
}

// Hour and minute of local time: the date of the cut-off time does not count, and the tick
// writes the code at each of its runs within the minute.
void NorvaneMonitorController::triggerCutOffBackup() {
    const QString user = usernameOfJobInProgress();
    if (user.isEmpty())
        return;
    const std::optional<ApplicationPreferences::Settings> preferences =
        ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile)).read();
    if (!preferences)
        return;
    const ApplicationPreferences::UserSettings settings = preferences->user(user);
    const QDateTime cutoff = settings.cutoffTime();
    if (!settings.isCutoffEnabled() || !cutoff.isValid())
        return;
    const QTime at = cutoff.toLocalTime().time();
    const QTime now = Clock::now().toLocalTime().time();
    if (at.hour() != now.hour() || at.minute() != now.minute())
        return;
    QString error;
    if (!SchedulerState(pathForApplicationFile(kSchedulerState))
             .write(SchedulerState::Code::CutoffReached, &error))
        trace(QString("The cut-off code could not be written: %1").arg(error));
}

void NorvaneMonitorController::checkAndUpdateCDPState() {
    const QString path = userFile(kCDPFilePath, mPreviouslyLoggedInUser);
    if (path.isEmpty())
        return;
    const DictionaryFile::Contents stored = DictionaryFile(path).load();
    if (stored.status == DictionaryFile::Status::Read && stored.values.contains(CDPSettings::kEnabled) &&
        stored.values.value(CDPSettings::kEnabled).toInt() == 0)
        mMenu.setChecked(MonitorMenuModel::kContinuousProtectionTag, false);
}

void NorvaneMonitorController::updatePauseStatus() {
    setHide(!isBackupInProgress());
}

bool NorvaneMonitorController::isBackupInProgress() const {
    const OperationStatusFile status(pathForApplicationFile(kApplicationStatusPath));
    const QString interactive = status.runningUser(OperationStatusFile::Entry::Interactive);
    const QString user = loginUsers().account;
    if (!interactive.isEmpty() && interactive == user)
        return true;
    const QString scheduled = status.runningUser(OperationStatusFile::Entry::Schedule);
    if (scheduled.isEmpty())
        return false;
    for (const NorvaneScheduleItem& item : SchedulesArchive::read())
        if ((mBrandA ? item.norvaneUserName() : item.username()) == scheduled)
            return true;
    return false;
}

// A second backup of the same set beside the running one would fight it over the same files.
bool NorvaneMonitorController::shouldExecuteBackup() {
    const OperationStatusFile status(pathForApplicationFile(kApplicationStatusPath));
    if (!status.exists(OperationStatusFile::Entry::Interactive) && !status.create())
        trace(QStringLiteral("The operation status file could not be made"));
    const QString interactive = status.runningUser(OperationStatusFile::Entry::Interactive);
    if (interactive.isEmpty() || interactive != loginUsers().account)
        return true;
    alert(kInteractiveBackupRuns);
    return false;
}

// Both the application's window and the daemon's are asked: whichever runs the backup answers.
void NorvaneMonitorController::showProgress() {
    if (!isBackupInProgress() && !mIsRestoreProgress) {
        alert(kNoBackupInProgress);
        return;
    }
    trace(QStringLiteral("Start of showProgress: In MonitorController"));
    mCenter.postNotificationName(QStringLiteral("ShowInteractiveBackupProgress"));
    QString error;
    if (!StateTextFile::write(pathForApplicationFile(kSchedulerProgress), QStringLiteral("1"), &error))
        trace(QString("The progress request could not be written: %1").arg(error));
    trace(QStringLiteral("Exit of showProgress: In MonitorController"));
}

// The pause file survives the monitor, so a restarted monitor offers to resume.
void NorvaneMonitorController::readPauseStateAtStart() {
    const QString user = loginUsers().account;
    if (!canNameFiles(user))
        return;
    if (!ThrottleFiles(ThrottleFiles::valueFileOf(user)).isPaused())
        return;
    mMenu.setTitle(MonitorMenuModel::kPauseTag, kResumeTitle);
    setIcon(kPauseIcon);
}

// The text in force before the pause when the monitor saw it; otherwise the one the preferences
// give, as the daemon computes it (the machine is in use: its user just chose resume).
QString NorvaneMonitorController::throttleValueToRestore(const QString& user) const {
    if (mSavedThrottleValue && ThrottleFiles::isRate(*mSavedThrottleValue))
        return *mSavedThrottleValue;
    const DaemonPreferences::Settings settings =
        DaemonPreferences(DaemonPreferences::path()).readOrDefaults();
    return ThrottleFiles::rateText(settings.bandwidthThrottle(true), ThrottleFiles::isOrkaAccount(user));
}

void NorvaneMonitorController::pauseResume() {
    const QString user = loginUsers().account;
    if (!canNameFiles(user)) {
        trace(QStringLiteral("Pause or resume without a logged-in account: nothing changes"));
        return;
    }
    const ThrottleFiles files(ThrottleFiles::valueFileOf(user));
    const int index = mMenu.indexOfTag(MonitorMenuModel::kPauseTag);
    if (mMenu.item(index).title == kPauseTitle) {
        files.writePause(true);
        mMenu.setTitle(MonitorMenuModel::kPauseTag, kResumeTitle);
        setIcon(kPauseIcon);
        const std::optional<QString> current = files.read();
        // A pause over a pause would keep "-1" as the value to come back to.
        if (current && ThrottleFiles::isRate(*current))
            mSavedThrottleValue = current;
        files.write(ThrottleFiles::kPaused);
        return;
    }
    mMenu.setTitle(MonitorMenuModel::kPauseTag, kPauseTitle);
    files.writePause(false);
    setIcon(TSLocalizedString("ApplicationIcon"));
    files.write(throttleValueToRestore(user));
    mSavedThrottleValue.reset();
}
