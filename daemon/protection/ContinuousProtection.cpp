/*
 * Keeps the watch on an account's backup set in step with its settings. initializeCDP() compares
 * the user, the interval and the set file's modification time with those it last started with,
 * then leaves the watch alone, restarts it or stops it. While protection runs, a timer calls the
 * host's checkCDP() at each interval. The remembered values must change together with the timer
 * and the watch, or the next comparison goes wrong. The size filter and the schedule check use
 * none of this state.
 */
#include "ContinuousProtection.h"

#include "CDPSettings.h"
#include "Clock.h"
#include "ContinuousProtectionHost.h"
#include "DaemonTrace.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"

#include <QFile>
#include <QTimer>

#include <sys/stat.h>

namespace {

constexpr int kShortestInterval = 1;
constexpr int kLongestInterval = 3600;
constexpr qint64 kLargestContinuousFile = 524288000;

} // namespace

ContinuousProtection::ContinuousProtection(ContinuousProtectionHost& host,
                                           std::function<void(const QString&)> tellUser)
    : mHost(host), mWatch(std::move(tellUser)) {}

ContinuousProtection::~ContinuousProtection() = default;

void ContinuousProtection::initializeCDP() {
    const QString user = continuousProtectionUser(mHost.lastUserLoginDetails());
    const QString setFile = PathTemplate::fill(TSLocalizedString("BackupsetPath"), {user});
    const QVariantList backupSet = PropertyList::read(setFile).toList();
    const CDPSettings::Settings settings = CDPSettings(mHost.CDPStateFilePathForUser(user)).read();
    const int enabled = settings.enabled;
    if (enabled == 0 || backupSet.isEmpty()) {
        // The zero interval lets protection start again later: the user and the file's date may be
        // the same by then, and only a differing interval gets past the early return below.
        mCDPPreviousSelectionState = mCDPPreviousTimeInterval = 0;
        stopCDP();
        return;
    }
    const QVariantMap configuration{{"backupsetArray", backupSet}, {"excludelist", QStringList{".DS_Store"}}};
    const int frequency = settings.frequency;
    // The result is in seconds: frequency 1 gives 30, 5 gives 300, and 60 gives 3600, the longest
    // accepted. 0 and 61 fall out of range.
    const int interval = frequency == 1 ? 30 : frequency * 60;
    const bool inRange = interval >= kShortestInterval && interval <= kLongestInterval;

    if (user == mPreviousCDPUser) {
        const QString date = backupSetModificationText(setFile);
        if (interval == mCDPPreviousTimeInterval && date == LMDOfBackupSetFile)
            return;
        // An interval out of range changes nothing for the same user: a timer and watch already
        // running go on.
        if (!inRange)
            return;
        stopCDP();
        LMDOfBackupSetFile = date;
        startCDPTimer(interval);
        trace(QString("STARTMonitoring --:%1; %2").arg(interval).arg(mCDPPreviousTimeInterval));
        mWatch.startWatcherThread(configuration);
        mCDPPreviousSelectionState = enabled;
        mCDPPreviousTimeInterval = interval;
        return;
    }

    // Comes before the range check, so the previous account's watch ends even if the new interval
    // is refused.
    forgetPreviousCDPUser();
    if (!inRange)
        return;
    LMDOfBackupSetFile = backupSetModificationText(setFile);
    startCDPTimer(interval);
    mPreviousCDPUser = user;
    trace(QString("STARTMonitoring ********:%1; %2").arg(interval).arg(mCDPPreviousTimeInterval));
    mWatch.startWatcherThread(configuration);
    mCDPPreviousSelectionState = enabled;
    mCDPPreviousTimeInterval = interval;
}

// The name is filled into path templates, where a slash or ".." would lead to another folder. A
// refused name comes back empty.
QString ContinuousProtection::continuousProtectionUser(const LoginDetails::Details& loginDetails) {
    const QString user = loginDetails.norvaneUsername();
    if (user.contains('/') || user.contains(QChar(0)) || user == QLatin1String("..") ||
        user == QLatin1String(".")) {
        trace("Continuous protection ignores the account name of the login details: it cannot name a folder");
        return QString();
    }
    return user;
}

// Another account (or the first start): what was running or pending for the previous one ends
// here. The cancel takes effect through the run's own end; nothing waits for it.
void ContinuousProtection::forgetPreviousCDPUser() {
    mCDPPreviousSelectionState = mCDPPreviousTimeInterval = 0;
    if (!mPreviousCDPUser.isEmpty())
        stopCDP();
    mHost.forgetContinuousRun();
    // The returned paths are discarded: they belong to the previous account and must not enter the
    // new one's backup.
    mWatch.takeChangedPaths();
}

// Used only to tell whether the file changed. The nanoseconds are padded to nine digits: 12
// seconds and 5000 nanoseconds give "12.000005000". A file that cannot be examined gives an empty
// string.
QString ContinuousProtection::backupSetModificationText(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    return QString("%1.%2")
        .arg(qint64(status.st_mtim.tv_sec))
        .arg(qint64(status.st_mtim.tv_nsec), 9, 10, QChar('0'));
}

void ContinuousProtection::startCDPTimer(int seconds) {
    mCDPTimer = std::make_unique<QTimer>();
    mCDPTimer->setInterval(int(seconds * 1000 * mCDPIntervalScale));
    // The timer is also the connection's context, so destroying it ends the calls to the host.
    QObject::connect(mCDPTimer.get(), &QTimer::timeout, mCDPTimer.get(), [this] { mHost.checkCDP(); });
    mCDPTimer->start();
}

// Can be called with nothing running. The trace text is the same for every stop, whether the
// account, the settings or the backup set changed.
void ContinuousProtection::stopCDP() {
    mCDPTimer.reset();
    if (mWatch.stopWatcher())
        trace("stopMonitoring while switching to another a/c 1");
}

// In milliseconds, with the scale applied; 0 means that no timer is set.
int ContinuousProtection::cdpTimerInterval() const {
    return mCDPTimer ? mCDPTimer->interval() : 0;
}

// A file of exactly 524288000 bytes (500 MiB) is kept; one byte more sends it to tooLarge, if the
// caller gave a list. A path that cannot be examined, such as a deleted file, goes into neither.
QStringList ContinuousProtection::filterBackupSetForCDP(const QStringList& paths, QStringList* tooLarge) {
    QStringList kept;
    for (const QString& path : paths) {
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        if (status.st_size <= kLargestContinuousFile)
            kept.append(path);
        else if (tooLarge)
            tooLarge->append(path);
    }
    return kept;
}

bool ContinuousProtection::checkAnyScheduleJobNow() {
    const QDateTime now = Clock::now();
    for (const NorvaneScheduleItem& item : SchedulesArchive::read()) {
        if (!item.scheduleTime().isValid())
            continue;
        // The division drops the remainder: 59 seconds ahead counts as 0 and is missed, 60 seconds
        // as 1, and 4 minutes 59 seconds still as 4. Past times give 0 or less.
        const qint64 minutes = now.msecsTo(item.scheduleTime()) / 60000;
        if (minutes >= 1 && minutes <= 4)
            return true;
    }
    return false;
}
