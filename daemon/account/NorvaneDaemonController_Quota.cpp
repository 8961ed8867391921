/*
 * Keeps the account's storage figures, in megabytes, in its quota file, refreshes them from the
 * account service and judges from them whether the account has room. A dispatch calls
 * refreshQuotaBeforeRun first and hands its result to isQuotaExceededAfterRefresh. The fullness
 * test sets the total in the file against mUsedQuota in memory, so that field has to be loaded
 * before the test means anything. Figures fetched from the service are written through
 * updateQuotaDetails and read back from the file by whoever needs them next.
 */
#include "NorvaneDaemonController.h"

#include "AccountUpgradePage.h"
#include "BackupDataSizeRun.h"
#include "Clock.h"
#include "DaemonTrace.h"
#include "LoginDetails.h"
#include "PathTemplate.h"
#include "QuotaFile.h"
#include "QuotaReplies.h"
#include "ServiceQuery.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <optional>

namespace {

// An account with this much or less left counts as full, and a stored total no larger than this
// counts as unknown, so it neither blocks nor trims a run.
constexpr double kQuotaMarginMb = 20;
// With more than this free, checkForTotalQuota leaves the stored total alone and spares the
// request.
constexpr double kTotalRefreshMarginMb = 10;
// The replies count in different units: figures from recalculate_mac.cgi are divided by this one,
// the total from the account mapping by the one below.
constexpr double kKilobytesPerMegabyte = 1024;
constexpr double kBytesPerMegabyte = 1048576;
const QString kQuotaExceeded = QStringLiteral(
    "You have exceeded the allocated quota limit. For further backups you have to upgrade your account.");

} // namespace

// The user's stored figures; zeros for a name that cannot name his file.
QVariantMap NorvaneDaemonController::storedQuotaDetails(const QString& user) const {
    // The name becomes part of a file path, so it is tested before the template is filled.
    if (!PathTemplate::isPlainName(user))
        return QuotaFile::Figures().details();
    return QuotaFile(fillTemplate(pathForApplicationFile(kUserDetailsPath), {user})).read().details();
}

// The later test wins: the running schedule's own account replaces the application's, and a CDP
// backup replaces both with guserName.
QVariantMap NorvaneDaemonController::getQuotaDetails() const {
    QString user = isNorvaneApplication() ? gNorvaneUserName : guserName;
    if (isNorvaneApplication() && gCurrentSchedule && !gCurrentSchedule->norvaneUserName().isEmpty())
        user = gCurrentSchedule->norvaneUserName();
    if (mISCDPBackupRunning)
        user = guserName;
    return storedQuotaDetails(user);
}

// Unlike getQuotaDetails, this looks neither at the current schedule nor at a CDP backup.
QVariantMap NorvaneDaemonController::getQuotaDetailsOfNextScheduledUser() const {
    const QString user = isNorvaneApplication() ? gNorvaneUserName : guserName;
    return storedQuotaDetails(user);
}

// Both figures are stored scrambled, however they were handed in, so that every reader (which
// unscrambles text) gets back the figure that was written. The file is changed under its lock.
void NorvaneDaemonController::updateQuotaDetails(const QVariantMap& details) {
    const QString user = isNorvaneApplication() || mISCDPBackupRunning ? gNorvaneUserName : guserName;
    trace(QString("guserName:%1; gNorvaneUserName:%2").arg(guserName, gNorvaneUserName));
    if (!PathTemplate::isPlainName(user)) {
        trace("The quota details have no account to be written for");
        return;
    }
    const QString path = fillTemplate(pathForApplicationFile(kUserDetailsPath), {user});
    trace(QString("strPrefPath in updateQuotaDetails details %1  ").arg(path));
    // Stays empty when the caller hands in no total, which is how storeUsedQuota and the
    // used-space half of recalculateQuota leave the stored total as it is.
    std::optional<double> total;
    if (details.contains(QuotaFile::kTotalQuotaSize)) {
        total = QuotaFile::figure(details.value(QuotaFile::kTotalQuotaSize));
        trace(QString("updateQuotaDetails1:%1").arg(*total));
    }
    // The used figure is taken from the map even if the caller left it out. Callers that change
    // only the total therefore start from the map of getQuotaDetails, which carries the used
    // figure along.
    const bool written =
        QuotaFile(path).store(total, QuotaFile::figure(details.value(QuotaFile::kUsedQuotaSize)));
    // Read back for the trace only; nothing below depends on it.
    const QVariantMap reread = getQuotaDetailsOfNextScheduledUser();
    trace(QString("updateQuotaDetails [self getQuotaDetails] is (%1, %2)")
              .arg(reread.value(QuotaFile::kTotalQuotaSize).toDouble())
              .arg(reread.value(QuotaFile::kUsedQuotaSize).toDouble()));
    trace(QString("In updateQuotaDetails -- result1 is %1  ").arg(int(written)));
}

// What the run sent counts towards the account's space at once: for an Orka account nothing else
// brings the stored figure up to date, so the next run's quota check would never see it. Only
// the used figure is handed on: the total stays as the account's refresh stored it.
void NorvaneDaemonController::storeUsedQuota() {
    updateQuotaDetails({{"USEDQUOTASIZE", QString::asprintf("%lf", mUsedQuota)}});
}

// Stored figures that cannot be true are corrected from the service, as a missing total is.
void NorvaneDaemonController::updateQuota() {
    // Returns without a request when the file holds a total above zero and is not marked damaged.
    // A missing file, a zero total or a name that is not plain leads to recalculateQuota.
    const QString user = isNorvaneApplication() ? gNorvaneUserName : guserName;
    const QString path = fillTemplate(pathForApplicationFile(kUserDetailsPath), {user});
    if (PathTemplate::isPlainName(user) && QFileInfo::exists(path)) {
        const QuotaFile::Figures stored = QuotaFile(path).read();
        if (stored.total > 0 && !stored.damaged)
            return;
    }
    recalculateQuota();
}

// Works in two halves: the quota server's reply gives the used space, then the account mapping
// gives the total. Each half writes its own figure, so one that fails leaves the other's result
// stored.
void NorvaneDaemonController::recalculateQuota() {
    trace("Start of recalculateQuota In NorvaneforMacController");
    QString error = gQuotaServerName.isEmpty() ? QStringLiteral("no quota server is known") : QString();
    const QByteArray reply =
        gQuotaServerName.isEmpty()
            ? QByteArray()
            : executeAsynchronousScript(ServiceQuery::url("https", gQuotaServerName,
                                                          "/cgi-bin/recalculate_mac.cgi",
                                                          {{"USER", guserName}, {"PASSWD", gPasswordString}}),
                                        &error);
    const QString text = QString::fromUtf8(reply);
    if (!error.isEmpty() || reply.isEmpty()) {
        // The request's query carries the password, so the error text goes through withoutQueries
        // before it is traced.
        trace(QString("Call to recalculate_mac.cgi Failed due to following reason (%1)")
                  .arg(ServiceQuery::withoutQueries(error)));
    } else if (const std::optional<QStringList> fields = QuotaReplies::recalculationFields(text)) {
        // Field 1 is the used space in kilobytes: 2097152 becomes 2048 MB.
        double used = fields->at(1).trimmed().toDouble() / kKilobytesPerMegabyte;
        if (used < 0) {
            trace(
                QString(
                    "Call to recalculate_mac.cgi Failed  due invalid Used Quota Value  (%1) -- Quota String "
                    "(%2) ")
                    .arg(used)
                    .arg(text.left(200)));
            // A negative figure would make the free space look larger than the total, so it is
            // stored as zero.
            used = 0;
        }
        QVariantMap details = getQuotaDetails();
        details[QuotaFile::kUsedQuotaSize] = QString::asprintf("%lf", used);
        // Without the total in the map, updateQuotaDetails writes the used figure alone; the total
        // comes from the second request.
        details.remove(QuotaFile::kTotalQuotaSize);
        updateQuotaDetails(details);
    } else {
        trace(
            QString(
                "Call to recalculate_mac.cgi Failed either due to values are not proper or  quotaString(%1) "
                "is invalid reason  ")
                .arg(text.left(200)));
    }

    // Sent whatever came of the first request, since the total is taken from this reply.
    const QByteArray mapping = executeAsynchronousScript(
        ServiceQuery::url("https", ServiceQuery::webHost(), "/cgi-bin/norvanee_get_tessary_and_norvane_new",
                          {{"user", guserName}, {"pass", gPasswordString}}),
        &error);
    trace("1. call: norvanee_get_tessary_and_norvane_new");
    // Split only for the trace below, where value(3) gives an empty string if the reply is
    // shorter; the total that is stored comes from mappedTotalBytes.
    const QStringList fields = QString::fromUtf8(mapping).trimmed().split(':');
    const std::optional<double> totalBytes = QuotaReplies::mappedTotalBytes(QString::fromUtf8(mapping));
    if (!error.isEmpty() || mapping.isEmpty()) {
        trace(QString("Call to recalculate_mac.cgi Failed due to following reason (%1)")
                  .arg(ServiceQuery::withoutQueries(error)));
    } else if (!totalBytes) {
        trace(
            "Call to recalculate_mac.cgi  failed. Error: Unable to connect to the Server. Incorrect Username "
            "and/or Password.");
    } else {
        // Bytes to megabytes: 5368709120 gives 5120, stored as "5120.00".
        const double total = *totalBytes / kBytesPerMegabyte;
        trace(QString("In recalculateQuota totalQuotaString is (%1)").arg(fields.value(3)));
        QVariantMap details = getQuotaDetails();
        details[QuotaFile::kTotalQuotaSize] = QString::asprintf("%0.2lf", total);
        updateQuotaDetails(details);
        trace(QString("In recalculateQuota -- total Quota Size is %1 MB").arg(total));
    }
    trace("End of recalculateQuota In NorvaneforMacController");
}

// Refreshes the total alone, and only when space looks short. An account whose application has a
// stored password is asked through the account mapping, the others through the quota server. A
// reply that fails or is refused leaves the file unchanged.
void NorvaneDaemonController::checkForTotalQuota() {
    const QVariantMap quota = getQuotaDetails();
    // A negative used figure counts as zero here, so it cannot add to the free space. With a total
    // of 5120, 5105 used leaves 15 and returns; 5111 used leaves 9 and goes on to the service. A
    // total never stored reads as zero and goes on too.
    const double free = std::round(quota.value(QuotaFile::kTotalQuotaSize).toDouble() -
                                   std::max(0.0, quota.value(QuotaFile::kUsedQuotaSize).toDouble()));
    if (free - kTotalRefreshMarginMb > 0)
        return;
    const QString details = fillTemplate(pathForApplicationFile(kLoginDetailsFilePath), {gNorvaneUserName});
    // The password stays empty when the name is not plain or the file is absent, which sends the
    // refresh down the quota server path below.
    const QString password = PathTemplate::isPlainName(gNorvaneUserName) && QFileInfo::exists(details)
                                 ? LoginDetails(details).read().norvanePassword()
                                 : QString();
    if (isNorvaneApplication() && !password.isEmpty()) {
        const QStringList mapping = getTessaryUsernamePasswordFromNorvaneUsername(gNorvaneUserName, password);
        // The total is the third entry, so a shorter list, such as the empty one for an account
        // that cannot be mapped, ends the refresh.
        if (mapping.size() < 3)
            return;
        const std::optional<double> totalBytes = QuotaReplies::totalBytes(mapping.at(2));
        if (!totalBytes) {
            trace("The account's total quota was refused: no account can have it");
            return;
        }
        QVariantMap changed = getQuotaDetails();
        changed[QuotaFile::kTotalQuotaSize] = *totalBytes / kBytesPerMegabyte;
        updateQuotaDetails(changed);
        return;
    }
    trace("\ncheckForTotalQuota script call\n");
    if (gQuotaServerName.isEmpty())
        return;
    QString error;
    const QByteArray reply =
        executeAsynchronousScript(ServiceQuery::url("https", gQuotaServerName, "/cgi-bin/recalculate_mac.cgi",
                                                    {{"USER", gNorvaneUserName}, {"PASSWD", password}}),
                                  &error);
    if (!error.isEmpty() || reply.isEmpty())
        return;
    const std::optional<QStringList> fields = QuotaReplies::recalculationFields(QString::fromUtf8(reply));
    if (!fields) {
        trace("The quota reply was refused: it does not give the account's figures");
        return;
    }
    QVariantMap changed = getQuotaDetails();
    // Field 0 is the total in kilobytes, where recalculateQuota takes the used space from field 1
    // of the same kind of reply: 5242880 becomes "5120.00".
    changed[QuotaFile::kTotalQuotaSize] =
        QString::asprintf("%0.2lf", fields->at(0).trimmed().toDouble() / kKilobytesPerMegabyte);
    updateQuotaDetails(changed);
}

// Run on the main thread: the refresh reads the run's account fields and writes the file the
// engine end writes too.
void NorvaneDaemonController::checkAndUpdateTotalQuota() {
    // The total comes first, so that updateQuota sees one just stored and starts the full
    // recalculation only if the file still has none or is damaged.
    checkForTotalQuota();
    updateQuota();
}

bool NorvaneDaemonController::isQuotaExceededforUser(const QString& user) const {
    // Whatever cannot be judged answers false, here and below: a missing file or a total within
    // the margin does not hold the run back.
    if (!isNorvaneApplication() || mIsBusinessUser || user.isNull() ||
        !PathTemplate::isPlainName(gNorvaneUserName))
        return false;
    const QString path = fillTemplate(pathForApplicationFile(kUserDetailsPath), {gNorvaneUserName});
    if (!QFileInfo::exists(path))
        return false;
    const double total = QuotaFile(path).read().total;
    if (total <= kQuotaMarginMb)
        return false;
    // The difference is rounded before the test: of 5120 MB, 5099.6 used leaves 20.4, rounded to
    // 20, and counts as full, while 5099 used leaves 21 and does not.
    return std::round(total - mUsedQuota) <= kQuotaMarginMb;
}

void NorvaneDaemonController::checkforBackupQuotaLimitForEngine(NorvaneProcessLib* engine) {
    if (mIsBusinessUser || mIsOrkaUser)
        return;
    // Any engine other than the first is taken as the second.
    mListFiles.checkforBackupQuotaLimitForEngine(engine == mEngineOne.get() ? 1 : 2, &mTotalAvailableQuota,
                                                 &bNoBackup2GBLimit);
}

// Only an account whose quota is known is trimmed: without one the free space reads as nothing
// and the trim would send nothing at all.
void NorvaneDaemonController::calculateBackupDataSizeForEngine(NorvaneProcessLib* engine,
                                                               const std::function<void()>& then) {
    // On this path then is called before the method returns; on the other it is called later, from
    // the finished signal, so a caller must not rely on either order.
    const QString details = fillTemplate(pathForApplicationFile(kUserDetailsPath), {gNorvaneUserName});
    if (!isNorvaneApplication() || mIsBusinessUser || mIsOrkaUser ||
        !PathTemplate::isPlainName(gNorvaneUserName) || !QFileInfo::exists(details) ||
        QuotaFile(details).read().total <= kQuotaMarginMb)
        return then();
    BackupDataSizeRun::Request request;
    request.engine = engine == engineOne() ? 1 : 2;
    request.tool = mTessaryExecutorPath;
    request.user = currentTessaryUserName();
    request.server = gServerName;
    request.tunnel = mIsUseSSL;
    request.tunnelPort = tunnelPort();
    request.computerFolder = mIsMultipleMacBackup ? multipleMacFolder() : QString();
    request.password = gPasswordString;
    auto* run = new BackupDataSizeRun(*mRunHost, mRunProfile, this);
    // Connected before start, so that an early finish is not missed. The callback keeps its own
    // copy of then, because the caller's may be gone by that time. The signal's flag is not looked
    // at: the limit is applied whether or not the measuring succeeded.
    connect(run, &BackupDataSizeRun::finished, this, [this, run, engine, then](bool) {
        // Deleted later rather than at once, because the object is still emitting its signal.
        run->deleteLater();
        // A run that ended meanwhile starts nothing; one cancelled starts no engine, and its end
        // goes on as for a start that failed.
        if (!mIsRunning)
            return;
        if (mIsBackupCancel)
            return reportEngineNotStarted(engine);
        checkforBackupQuotaLimitForEngine(engine);
        then();
    });
    run->start(request);
}

void NorvaneDaemonController::upgradeAccount() {
    const double used = getQuotaDetails().value(QuotaFile::kUsedQuotaSize).toDouble();
    if (gNorvaneUserName.isEmpty())
        return;
    QDesktopServices::openUrl(AccountUpgradePage::upgradePage(gNorvaneUserName, used));
}

namespace {

// Both notices share one flag, so whichever comes first silences the other. The flag is set before
// anything is logged or sent. Business users get neither log line nor notification.
void reportQuotaOnce(NorvaneDaemonController& controller, const QString& sessionLine) {
    if (controller.mIsBusinessUser || controller.isUpdatedquotaDetailsMsg)
        return;
    controller.isUpdatedquotaDetailsMsg = true;
    TSBackupProgressLogger::progressLogger().logDaemonSession(sessionLine, true);
    TSBackupProgressLogger::progressLogger().writeSessionLog(sessionLine, controller.mSessionFilePath, true);
    controller.sendNotificationReports(kQuotaExceeded);
}

} // namespace

void NorvaneDaemonController::writeQuotaExcededDetailsToLogSendnotification() {
    reportQuotaOnce(*this, kQuotaExceeded);
}

void NorvaneDaemonController::writeHardLimitDetailsToLogSendnotification() {
    reportQuotaOnce(*this, "One or more files could not be transferred. Reason: " + kQuotaExceeded);
}

bool NorvaneDaemonController::refreshQuotaBeforeRun() {
    constexpr qint64 kRefreshIntervalSeconds = 30 * 60;
    const QDateTime now = Clock::now();
    // Whole minutes are compared: 1859 seconds count as 30 and keep the stored figures, 1860 count
    // as 31 and refresh them.
    isGreaterThan30Min = previousJobExecutedTime.isValid() &&
                         previousJobExecutedTime.secsTo(now) / 60 > kRefreshIntervalSeconds / 60;
    // Forgetting the name makes the comparison below see a different account, which is what starts
    // the refresh.
    if (!previousJobExecutedTime.isValid() || isGreaterThan30Min)
        lastUser.clear();
    bool refreshed = false;
    if (lastUser != gNorvaneUserName) {
        // An Orka account sends no request, yet is recorded and reported as refreshed like the
        // others.
        if (!mIsOrkaUser)
            checkAndUpdateTotalQuota();
        lastUser = gNorvaneUserName;
        previousJobExecutedTime = now;
        refreshed = true;
    }
    // Loaded on every dispatch, refreshed or not, because the fullness test uses this field and
    // not the used figure in the file.
    mUsedQuota = getQuotaDetails().value(QuotaFile::kUsedQuotaSize).toDouble();
    return refreshed;
}

bool NorvaneDaemonController::isQuotaExceededAfterRefresh(bool refreshed) {
    if (!isNorvaneApplication() || !isQuotaExceededforUser(gNorvaneUserName))
        return false;
    // Figures fetched a moment ago would not change, and an Orka account is not asked about, so
    // the first verdict stands.
    if (refreshed || mIsOrkaUser)
        return true;
    // The stored figures may be out of date, for instance after an upgrade, so they are refreshed
    // in the order checkAndUpdateTotalQuota uses and the test is repeated. mUsedQuota has to be
    // reloaded in between, or the second test would use the old used space.
    checkForTotalQuota();
    updateQuota();
    mUsedQuota = getQuotaDetails().value(QuotaFile::kUsedQuotaSize).toDouble();
    return isQuotaExceededforUser(gNorvaneUserName);
}
