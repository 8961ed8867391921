#include "NorvaneDaemonController.h"

#include "DaemonTrace.h"
#include "LoggedInUserList.h"
#include "ScheduleJobs.h"
#include "ServiceQuery.h"

#include <chrono>

using namespace ScheduleJobs;

namespace {

constexpr std::chrono::seconds kListLockTimeout{5};

// The reply of the account-status service is one line naming the state ("Account Expired").
// An error page (HTML, or any reply of several lines) says nothing about the account.
int accountStatusFromReply(const QString& reply) {
    const QString text = reply.trimmed();
    if (text.isEmpty() || text.startsWith('<') || text.contains('\n'))
        return 0;
    const QStringList words = text.split(' ', Qt::SkipEmptyParts);
    if (words.contains(QLatin1String("Expired")))
        return 1;
    if (words.contains(QLatin1String("Cancelled")))
        return 2;
    return 0;
}

} // namespace

void NorvaneDaemonController::removeFromLoggedInAccounts(const QString& norvaneUser) {
    QString error;
    if (!LoggedInUserList(pathForApplicationFile(kLoggedInUserNamesListPath), kListLockTimeout)
             .remove(norvaneUser, &error))
        trace("The list of logged-in accounts was not changed: " + error);
}

int NorvaneDaemonController::isAccountExpiredForUser(const QString& user) {
    if (user.isEmpty())
        return 0;
    // The query carries the password: it goes only over TLS, to the host the other account
    // requests use, whose certificate is checked against the configured CA.
    QString error;
    const QByteArray reply = executeAsynchronousScript(
        ServiceQuery::url("https", ServiceQuery::webHost(), "/cgi-bin/get_account_status",
                          {{"user", user}, {"password", gPasswordString}}),
        &error);
    if (!error.isEmpty())
        return 0;
    return accountStatusFromReply(QString::fromUtf8(reply));
}
