/*
 * Keeps an account's total and used space, in megabytes, in its user details file, and decides
 * from them whether a backup may go on. Before a run, refreshQuotaBeforeRun brings the figures up
 * to date and loads the used one into mRun.mUsedQuota; isQuotaExceededAfterRefresh then takes its
 * result and compares. The comparison uses mUsedQuota and not the stored used figure, so that
 * field has to be loaded first. Changes to the stored figures go through updateQuotaDetails, and
 * storeUsedQuota writes the run's own count back.
 */
#include "AccountQuota.h"

#include "AccountUpgradePage.h"
#include "Clock.h"
#include "DaemonFileIndex.h"
#include "DaemonRunFields.h"
#include "DaemonTrace.h"
#include "LoginDetails.h"
#include "PathTemplate.h"
#include "QuotaFile.h"
#include "QuotaReplies.h"
#include "ServiceQuery.h"
#include "TSBackupProgressLogger.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kQuotaMarginMb = 20;
constexpr double kTotalRefreshMarginMb = 10;
// The recalculation reply counts in kilobytes and the account mapping in bytes, while stored
// figures are megabytes: 2048 from the first becomes 2, as does 2097152 from the second.
constexpr double kKilobytesPerMegabyte = 1024;
constexpr double kBytesPerMegabyte = 1048576;
const QString kQuotaExceeded = QStringLiteral(
    "You have exceeded the allocated quota limit. For further backups you have to upgrade your account.");

} // namespace

AccountQuota::AccountQuota(Host& host, DaemonRunFields& run) : mHost(host), mRun(run) {}

// The name becomes part of a path and is not checked here, so callers test it with isPlainName
// before they open the file.
QString AccountQuota::userDetailsPath(const QString& user) const {
    return PathTemplate::fill(mHost.pathForApplicationFile(DaemonFileIndex::kUserDetailsPath), {user});
}

// A name that cannot be part of a path gives the default figures without touching a file.
QVariantMap AccountQuota::storedQuotaDetails(const QString& user) const {
    if (!PathTemplate::isPlainName(user))
        return QuotaFile::Figures().details();
    return QuotaFile(userDetailsPath(user)).read().details();
}

// Later choices override earlier ones: the signed-in account, then the current schedule's own
// account if it names one, and last guserName while mISCDPBackupRunning is set.
QVariantMap AccountQuota::getQuotaDetails() const {
    QString user = mHost.isNorvaneApplication() ? mRun.gNorvaneUserName : mRun.guserName;
    if (mHost.isNorvaneApplication() && mRun.gCurrentSchedule &&
        !mRun.gCurrentSchedule->norvaneUserName().isEmpty())
        user = mRun.gCurrentSchedule->norvaneUserName();
    if (mRun.mISCDPBackupRunning)
        user = mRun.guserName;
    return storedQuotaDetails(user);
}

// Leaves out the current schedule and mISCDPBackupRunning, unlike getQuotaDetails.
QVariantMap AccountQuota::getQuotaDetailsOfNextScheduledUser() const {
    const QString user = mHost.isNorvaneApplication() ? mRun.gNorvaneUserName : mRun.guserName;
    return storedQuotaDetails(user);
}

// Both figures are stored scrambled, however they were handed in, so that every reader (which
// unscrambles text) gets back the figure that was written. The file is changed under its lock.
void AccountQuota::updateQuotaDetails(const QVariantMap& details) {
    const QString user =
        mHost.isNorvaneApplication() || mRun.mISCDPBackupRunning ? mRun.gNorvaneUserName : mRun.guserName;
    trace(QString("guserName:%1; gNorvaneUserName:%2").arg(mRun.guserName, mRun.gNorvaneUserName));
    if (!PathTemplate::isPlainName(user)) {
        trace("The quota details have no account to be written for");
        return;
    }
    const QString path = userDetailsPath(user);
    trace(QString("strPrefPath in updateQuotaDetails details %1  ").arg(path));
    // Left empty when the caller gives no total, which store can tell apart from a total of zero.
    // The used figure is handed over in any case, so callers have to include it.
    std::optional<double> total;
    if (details.contains(QuotaFile::kTotalQuotaSize)) {
        total = QuotaFile::figure(details.value(QuotaFile::kTotalQuotaSize));
        trace(QString("updateQuotaDetails1:%1").arg(*total));
    }
    const bool written =
        QuotaFile(path).store(total, QuotaFile::figure(details.value(QuotaFile::kUsedQuotaSize)));
    // Read back for the trace only; the outcome of the write is in written.
    const QVariantMap reread = getQuotaDetailsOfNextScheduledUser();
    trace(QString("updateQuotaDetails [self getQuotaDetails] is (%1, %2)")
              .arg(reread.value(QuotaFile::kTotalQuotaSize).toDouble())
              .arg(reread.value(QuotaFile::kUsedQuotaSize).toDouble()));
    trace(QString("In updateQuotaDetails -- result1 is %1  ").arg(int(written)));
}

// What the run sent counts towards the account's space at once: for an Orka account nothing else
// brings the stored figure up to date, so the next run's quota check would never see it. Only
// the used figure is handed on: the total stays as the account's refresh stored it.
void AccountQuota::storeUsedQuota() {
    updateQuotaDetails({{"USEDQUOTASIZE", QString::asprintf("%lf", mRun.mUsedQuota)}});
}

// Stored figures that cannot be true are corrected from the service, as a missing total is.
void AccountQuota::updateQuota() {
    const QString user = mHost.isNorvaneApplication() ? mRun.gNorvaneUserName : mRun.guserName;
    const QString path = userDetailsPath(user);
    if (PathTemplate::isPlainName(user) && QFileInfo::exists(path)) {
        // A usable stored total ends it here without a request. A missing file, a total of zero or
        // damaged figures lead to the recalculation.
        const QuotaFile::Figures stored = QuotaFile(path).read();
        if (stored.total > 0 && !stored.damaged)
            return;
    }
    recalculateQuota();
}

// Makes two requests, one for the used figure and one for the total. Each is stored by itself, so
// when the first brings nothing the second is still sent. Nothing is returned: a failure is traced
// and the stored figure stays as it was.
void AccountQuota::recalculateQuota() {
    trace("Start of recalculateQuota In NorvaneforMacController");
    // Without a server the error is filled in beforehand and no request is made, so the failure
    // branch below handles this case as well.
    QString error = mRun.gQuotaServerName.isEmpty() ? QStringLiteral("no quota server is known") : QString();
    const QByteArray reply =
        mRun.gQuotaServerName.isEmpty()
            ? QByteArray()
            : mHost.executeAsynchronousScript(
                  ServiceQuery::url("https", mRun.gQuotaServerName, "/cgi-bin/recalculate_mac.cgi",
                                    {{"USER", mRun.guserName}, {"PASSWD", mRun.gPasswordString}}),
                  &error);
    const QString text = QString::fromUtf8(reply);
    if (!error.isEmpty() || reply.isEmpty()) {
        // The request's query carries the account's name and password, so the error text passes
        // through withoutQueries before it is traced.
        trace(QString("Call to recalculate_mac.cgi Failed due to following reason (%1)")
                  .arg(ServiceQuery::withoutQueries(error)));
    } else if (const std::optional<QStringList> fields = QuotaReplies::recalculationFields(text)) {
        double used = fields->at(1).trimmed().toDouble() / kKilobytesPerMegabyte;
        if (used < 0) {
            trace(
                QString(
                    "Call to recalculate_mac.cgi Failed  due invalid Used Quota Value  (%1) -- Quota String "
                    "(%2) ")
                    .arg(used)
                    .arg(text.left(200)));
            // A negative figure is stored as nothing used; left alone, it would add to the free
            // space.
            used = 0;
        }
        QVariantMap details = getQuotaDetails();
        details[QuotaFile::kUsedQuotaSize] = QString::asprintf("%lf", used);
        // This reply is used for the used figure only. Taking the total out keeps
        // updateQuotaDetails from writing back the one just read.
        details.remove(QuotaFile::kTotalQuotaSize);
        updateQuotaDetails(details);
    } else {
        trace(
            QString(
                "Call to recalculate_mac.cgi Failed either due to values are not proper or  quotaString(%1) "
                "is invalid reason  ")
                .arg(text.left(200)));
    }

    const QByteArray mapping = mHost.executeAsynchronousScript(
        ServiceQuery::url("https", ServiceQuery::webHost(), "/cgi-bin/norvanee_get_tessary_and_norvane_new",
                          {{"user", mRun.guserName}, {"pass", mRun.gPasswordString}}),
        &error);
    trace("1. call: norvanee_get_tessary_and_norvane_new");
    // Split for the trace below only; value(3) gives an empty string when the reply has fewer
    // fields, where at(3) would assert.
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
        const double total = *totalBytes / kBytesPerMegabyte;
        trace(QString("In recalculateQuota totalQuotaString is (%1)").arg(fields.value(3)));
        // Read afresh, so the used figure stored by the first half is carried along and not
        // overwritten with an older one.
        QVariantMap details = getQuotaDetails();
        details[QuotaFile::kTotalQuotaSize] = QString::asprintf("%0.2lf", total);
        updateQuotaDetails(details);
        trace(QString("In recalculateQuota -- total Quota Size is %1 MB").arg(total));
    }
    trace("End of recalculateQuota In NorvaneforMacController");
}

// Asks for a new total only when the stored figures leave about 10 MB or less. With a total of
// 5000 and 4992.4 used, 7.6 rounds to 8 and the refresh goes ahead; with 11 MB free it returns. An
// unknown total reads as zero and so is refreshed too. The used figure is passed through
// unchanged.
void AccountQuota::checkForTotalQuota() {
    const QVariantMap quota = getQuotaDetails();
    const double free = std::round(quota.value(QuotaFile::kTotalQuotaSize).toDouble() -
                                   std::max(0.0, quota.value(QuotaFile::kUsedQuotaSize).toDouble()));
    if (free - kTotalRefreshMarginMb > 0)
        return;
    const QString details = PathTemplate::fill(
        mHost.pathForApplicationFile(DaemonFileIndex::kLoginDetailsFilePath), {mRun.gNorvaneUserName});
    // The name is tested before the file is looked at. An empty password means no stored login was
    // found, and the account mapping below is then skipped in favour of the quota server.
    const QString password = PathTemplate::isPlainName(mRun.gNorvaneUserName) && QFileInfo::exists(details)
                                 ? LoginDetails(details).read().norvanePassword()
                                 : QString();
    if (mHost.isNorvaneApplication() && !password.isEmpty()) {
        const QStringList mapping =
            mHost.getTessaryUsernamePasswordFromNorvaneUsername(mRun.gNorvaneUserName, password);
        // The total is the third entry, so a shorter list is no answer and the stored total stays.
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
    if (mRun.gQuotaServerName.isEmpty())
        return;
    QString error;
    const QByteArray reply = mHost.executeAsynchronousScript(
        ServiceQuery::url("https", mRun.gQuotaServerName, "/cgi-bin/recalculate_mac.cgi",
                          {{"USER", mRun.gNorvaneUserName}, {"PASSWD", password}}),
        &error);
    if (!error.isEmpty() || reply.isEmpty())
        return;
    const std::optional<QStringList> fields = QuotaReplies::recalculationFields(QString::fromUtf8(reply));
    if (!fields) {
        trace("The quota reply was refused: it does not give the account's figures");
        return;
    }
    QVariantMap changed = getQuotaDetails();
    // The first field is the total in kilobytes: 5242880 becomes "5120.00". The recalculation
    // above takes its used figure from the second field of the same reply.
    changed[QuotaFile::kTotalQuotaSize] =
        QString::asprintf("%0.2lf", fields->at(0).trimmed().toDouble() / kKilobytesPerMegabyte);
    updateQuotaDetails(changed);
}

// Run on the main thread: the refresh reads the run's account fields and writes the file the
// engine end writes too.
void AccountQuota::checkAndUpdateTotalQuota() {
    // The total comes first: once a usable one is stored, updateQuota finds it and makes no
    // further requests.
    checkForTotalQuota();
    updateQuota();
}

// Compares the file's total with the run's own mUsedQuota, which grows out of step with the file
// until storeUsedQuota is called. The parameter is only tested for null; the figures are those of
// gNorvaneUserName. With a total of 1000, 979.6 used leaves 20.4, which rounds to 20 and counts as
// exceeded, while 979.4 leaves 21 and does not.
bool AccountQuota::isQuotaExceededforUser(const QString& user) const {
    if (!mHost.isNorvaneApplication() || mRun.mIsBusinessUser || user.isNull() ||
        !PathTemplate::isPlainName(mRun.gNorvaneUserName))
        return false;
    const QString path = userDetailsPath(mRun.gNorvaneUserName);
    if (!QFileInfo::exists(path))
        return false;
    const double total = QuotaFile(path).read().total;
    // A total this small, zero included, is taken as unknown, and an unknown quota does not stop a
    // backup.
    if (total <= kQuotaMarginMb)
        return false;
    return std::round(total - mRun.mUsedQuota) <= kQuotaMarginMb;
}

// Only an account whose quota is known is trimmed: without one the free space reads as nothing
// and the trim would send nothing at all.
bool AccountQuota::keepsQuota() const {
    const QString details = userDetailsPath(mRun.gNorvaneUserName);
    return mHost.isNorvaneApplication() && !mRun.mIsBusinessUser && !mRun.mIsOrkaUser &&
           PathTemplate::isPlainName(mRun.gNorvaneUserName) && QFileInfo::exists(details) &&
           QuotaFile(details).read().total > kQuotaMarginMb;
}

void AccountQuota::upgradeAccount() {
    const double used = getQuotaDetails().value(QuotaFile::kUsedQuotaSize).toDouble();
    if (mRun.gNorvaneUserName.isEmpty())
        return;
    QDesktopServices::openUrl(AccountUpgradePage::upgradePage(mRun.gNorvaneUserName, used));
}

// The flag is raised before anything is sent, so later calls of either caller stay silent while it
// is set. The logs get the caller's line, but the notification has the same plain quota text for
// both.
void AccountQuota::reportQuotaOnce(const QString& sessionLine) {
    if (mRun.mIsBusinessUser || mRun.isUpdatedquotaDetailsMsg)
        return;
    mRun.isUpdatedquotaDetailsMsg = true;
    TSBackupProgressLogger::progressLogger().logDaemonSession(sessionLine, true);
    TSBackupProgressLogger::progressLogger().writeSessionLog(sessionLine, mRun.mSessionFilePath, true);
    mHost.sendNotificationReports(kQuotaExceeded);
}

void AccountQuota::writeQuotaExcededDetailsToLogSendnotification() {
    reportQuotaOnce(kQuotaExceeded);
}

void AccountQuota::writeHardLimitDetailsToLogSendnotification() {
    reportQuotaOnce("One or more files could not be transferred. Reason: " + kQuotaExceeded);
}

bool AccountQuota::refreshQuotaBeforeRun() {
    constexpr qint64 kRefreshIntervalSeconds = 30 * 60;
    const QDateTime now = Clock::now();
    // Whole minutes are compared, so 30 minutes 59 seconds still counts as 30; the refresh is due
    // from 31 minutes on.
    const bool isGreaterThan30Min = mPreviousJobExecutedTime.isValid() &&
                                    mPreviousJobExecutedTime.secsTo(now) / 60 > kRefreshIntervalSeconds / 60;
    // Forgetting the last account makes the comparison below differ, so an expired interval takes
    // the same path as a change of account. An empty account name still matches and refreshes
    // nothing.
    if (!mPreviousJobExecutedTime.isValid() || isGreaterThan30Min)
        mLastUser.clear();
    bool refreshed = false;
    if (mLastUser != mRun.gNorvaneUserName) {
        // An Orka account makes no request here but still counts as refreshed, with its stored
        // figures.
        if (!mRun.mIsOrkaUser)
            checkAndUpdateTotalQuota();
        mLastUser = mRun.gNorvaneUserName;
        mPreviousJobExecutedTime = now;
        refreshed = true;
    }
    // Loaded on every call, refreshed or not, because the quota check reads this field.
    mRun.mUsedQuota = getQuotaDetails().value(QuotaFile::kUsedQuotaSize).toDouble();
    return refreshed;
}

// Takes the result of refreshQuotaBeforeRun. Figures that were not refreshed for this run may be
// out of date, so an exceeded quota is confirmed with another look at the service before it is
// reported.
bool AccountQuota::isQuotaExceededAfterRefresh(bool refreshed) {
    if (!mHost.isNorvaneApplication() || !isQuotaExceededforUser(mRun.gNorvaneUserName))
        return false;
    if (refreshed || mRun.mIsOrkaUser)
        return true;
    checkForTotalQuota();
    updateQuota();
    // The check that follows reads this field, so without the reload it would repeat its answer on
    // the old used figure.
    mRun.mUsedQuota = getQuotaDetails().value(QuotaFile::kUsedQuotaSize).toDouble();
    return isQuotaExceededforUser(mRun.gNorvaneUserName);
}
