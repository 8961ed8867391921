/*
 * Looks up a user's servers again, at most once per run, and spreads the result to the places that
 * keep it. makeScriptCall applies an hourly limit and makeScriptCallPerDay a daily one; both go
 * through isLookupDue, which uses up the run's one chance in mScriptCall. After a successful
 * lookup the names in gServerName and gQuotaServerName go into the matching schedule items first,
 * because those items yield the user name that selects the login details file written next. Both
 * entry points return false only when a lookup was made and failed.
 */
#include "NorvaneDaemonController.h"

#include "Clock.h"
#include "DaemonTrace.h"
#include "LoginDetails.h"
#include "SchedulesArchive.h"

#include <QFileInfo>

namespace {

constexpr qint64 kHourlyLookupMinutes = 60;
constexpr qint64 kDailyLookupMinutes = 1440;

enum class Limit { Hourly, Daily };

// Whether a lookup is due for the user under the limit; at most one per run.
bool isLookupDue(NorvaneDaemonController& controller, const QMap<QString, QDateTime>& calls,
                 const QString& user, Limit limit) {
    // Both limits share this flag, and it is set below even when the answer turns out to be no.
    // Whichever check comes first therefore decides for both until mScriptCall is cleared.
    if (controller.mScriptCall)
        return false;
    controller.mScriptCall = true;
    const auto entry = calls.constFind(user);
    if (entry == calls.cend())
        return controller.mGetLocationAllCallCount == 0;
    // Whole minutes count: 3599 seconds give 59 and no hourly lookup, 3600 give 60 and one. The
    // daily test is strict, so 86400 seconds (1440 minutes) are not enough while 86460 (1441) are.
    // A clock set back gives a negative number, which is not due under either limit.
    const qint64 minutes = entry->secsTo(Clock::now()) / 60;
    return limit == Limit::Hourly ? minutes >= kHourlyLookupMinutes : minutes > kDailyLookupMinutes;
}

// A name from the archive that would lead out of its folder names no file.
QString detailsPathOf(const NorvaneDaemonController& controller, const QString& norvaneUser) {
    // The callers need no separate test for a refused name: no file exists under an empty path, so
    // they write nothing.
    if (norvaneUser.isEmpty() || norvaneUser == QLatin1String("..") || norvaneUser.contains('/') ||
        norvaneUser.contains(QChar(0)))
        return QString();
    return NorvaneDaemonController::fillTemplate(
        controller.pathForApplicationFile(NorvaneDaemonController::kLoginDetailsFilePath), {norvaneUser});
}

} // namespace

// Returns the norvaneUserName of the last matching item, or an empty string when no item has this
// username, which the callers take as the sign to stop. The name is picked up inside the update,
// so it comes back even when storing the archive fails.
QString NorvaneDaemonController::storeServersInScheduleItems(const QString& user,
                                                             const QString& userAtServer) {
    QString norvaneUser;
    QString error;
    const bool stored = SchedulesArchive::update(
        [&](QList<NorvaneScheduleItem>& items) {
            bool changed = false;
            for (NorvaneScheduleItem& item : items) {
                if (item.username() != user)
                    continue;
                item.setUserAtServer(userAtServer);
                item.setServerName(gServerName);
                item.setQuotaServerName(gQuotaServerName);
                norvaneUser = item.norvaneUserName();
                changed = true;
            }
            return changed;
        },
        &error);
    if (!stored && !error.isEmpty())
        trace("The servers were not stored in the Schedules archive: " + error);
    return norvaneUser;
}

bool NorvaneDaemonController::makeScriptCall(const QString& user) {
    if (mScriptCall)
        return true;
    const bool due = isLookupDue(*this, mScriptCalledUserDict, user, Limit::Hourly);
    // An account move overrides the hourly limit, but not the limit of one lookup per run tested
    // above.
    if (!due && !specialErrorOnAccountMove)
        return true;
    specialErrorOnAccountMove = false;
    const bool found = getTessaryDetailsForUser(user, gPasswordString);
    // The time is recorded before the result is looked at, so a failed lookup also counts against
    // the next hour.
    mScriptCalledUserDict[user] = Clock::now();
    if (!found)
        return false;
    const QString norvaneUser = storeServersInScheduleItems(user, storedUserAtServer(user));
    if (norvaneUser.isEmpty())
        return true;
    const QString details = detailsPathOf(*this, norvaneUser);
    if (!QFileInfo::exists(details))
        return true;
    // The user's own file is updated first, since the second call copies from it.
    writeLoginDetails(details, details, user);
    writeLoginDetails(details, pathForApplicationFile(kLastUserLoginDetailsFilePath), user);
    return true;
}

bool NorvaneDaemonController::makeScriptCallPerDay(const QString& user) {
    // A makeScriptCall earlier in the run that got past its own first test has set mScriptCall, so
    // no daily lookup follows it.
    if (!isLookupDue(*this, mScriptCalledUserDictPerday, user, Limit::Daily))
        return true;
    const bool found = getTessaryDetailsForUser(user, gPasswordString);
    mScriptCalledUserDictPerday[user] = Clock::now();
    if (!found)
        return false;
    trace("makeScriptCallPerDay");
    const QString norvaneUser = storeServersInScheduleItems(user, storedUserAtServer(user));
    if (norvaneUser.isEmpty())
        return true;
    const QString details = detailsPathOf(*this, norvaneUser);
    if (QFileInfo::exists(details))
        writeLoginDetails(details, details, user);
    return true;
}

// The servers go into the login details that the application and the monitor read; the file is
// changed under its lock on what it holds then (a copy is taken from its source at that moment),
// never when it could not be read, and entries of unknown hosts are left out.
void NorvaneDaemonController::writeLoginDetails(const QString& sourcePath, const QString& path,
                                                const QString& user) {
    QString error;
    const bool written = LoginDetails(path).update(
        [&](LoginDetails::Details& stored) {
            if (sourcePath != path)
                stored = LoginDetails(sourcePath).read();
            stored.setUserAtServer(storedUserAtServer(user));
            // Values flow both ways: a known server name overwrites the stored one, while an empty
            // one is filled from the file and stays filled for the code that runs later.
            if (!gQuotaServerName.isEmpty())
                stored.setQuotaServerName(gQuotaServerName);
            else
                gQuotaServerName = stored.quotaServerName();
            if (!gServerName.isEmpty())
                stored.setServerName(gServerName);
            else
                gServerName = stored.serverName();
            const QString webHost = getServername1(gQuotaServerName);
            // The entries form a chain that can be followed from the user to webHost, from there
            // to gServerName and on to gQuotaServerName. A link is written only when the names it
            // needs are known.
            if (!gServerName.isEmpty() && !webHost.isEmpty())
                stored.setEntry(webHost, gServerName);
            if (!gQuotaServerName.isEmpty()) {
                if (!gServerName.isEmpty())
                    stored.setEntry(gServerName, gQuotaServerName);
            } else {
                gQuotaServerName = stored.entry(gServerName);
            }
            if (!gQuotaServerName.isEmpty() && !webHost.isEmpty())
                stored.setEntry(user, webHost);
            return true;
        },
        &error);
    if (!written)
        trace("The login details were not written: " + error);
}
