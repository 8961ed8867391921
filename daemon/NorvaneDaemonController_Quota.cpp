/*
 * Reads the stored quota figures of an account and decides whether a backup may still run.
 * getQuotaDetails picks the account whose file is read, isQuotaExceededforUser compares the stored
 * total with mUsedQuota, and writeQuotaExcededDetailsToLogSendnotification tells the user once.
 */
#include "NorvaneDaemonController.h"

#include "PropertyList.h"
#include "TSBackupProgressLogger.h"
#include "tessaryExtension.h"

#include <QFileInfo>

#include <cmath>

namespace {

constexpr double kQuotaMarginMb = 20;

// A quota figure is stored as a number or as the scrambled text of a decimal number.
double quotaValue(const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return tessaryExtension::decryptedString(value.toString()).toDouble();
    return value.toDouble();
}

} // namespace

QVariantMap NorvaneDaemonController::getQuotaDetails() const {
    QString user = isNorvaneApplication() ? gNorvaneUserName : guserName;
    if (isNorvaneApplication() && gCurrentSchedule && !gCurrentSchedule->norvaneUserName().isEmpty())
        user = gCurrentSchedule->norvaneUserName();
    // This test comes last, so during a continuous backup guserName wins over the schedule's
    // account.
    if (mISCDPBackupRunning)
        user = guserName;
    const QVariantMap stored =
        PropertyList::readDictionary(fillTemplate(pathForApplicationFile(kUserDetailsPath), {user}));
    const double used = quotaValue(stored.value("USEDQUOTASIZE"));
    // A negative used figure is given out as 0.
    return {{"TOTALQUOTASIZE", quotaValue(stored.value("TOTALQUOTASIZE"))},
            {"USEDQUOTASIZE", used > 0 ? used : 0.0}};
}

bool NorvaneDaemonController::isQuotaExceededforUser(const QString& user) const {
    if (!isNorvaneApplication() || mIsBusinessUser || user.isNull())
        return false;
    const QString path = fillTemplate(pathForApplicationFile(kUserDetailsPath), {gNorvaneUserName});
    if (!QFileInfo::exists(path))
        return false;
    const double total = quotaValue(PropertyList::readDictionary(path).value("TOTALQUOTASIZE"));
    // A total of 20 or less, such as the 0 of a missing figure, counts as no known limit and
    // blocks nothing.
    if (total <= kQuotaMarginMb)
        return false;
    // The remainder is rounded before the test: total 1000 and used 979.6 leave 20.4, rounded to
    // 20, which is exceeded; used 979.4 leaves 21 and is not.
    return std::round(total - mUsedQuota) <= kQuotaMarginMb;
}

void NorvaneDaemonController::writeQuotaExcededDetailsToLogSendnotification() {
    if (mIsBusinessUser || isUpdatedquotaDetailsMsg)
        return;
    isUpdatedquotaDetailsMsg = true;
    const QString message =
        QStringLiteral("You have exceeded the allocated quota limit. For further backups you have to "
                       "upgrade your account.");
    TSBackupProgressLogger::progressLogger().logDaemonSession(message, true);
    TSBackupProgressLogger::progressLogger().writeSessionLog(message, mSessionFilePath, true);
    sendNotificationReports(message);
}
