/*
 * Runs check cycles from a timer: each sends a request and lets ParseCheckResult turn the reply
 * into a state change, an error entry or another try. A cycle is synchronous, pauses included. Two
 * fields link the methods: mErrorNumber holds the error of the last reply, and mStopeRunState is 0
 * only while a cycle runs, so that any other value ends its retries. The constructor only prepares
 * the timer; polling begins with Start().
 */
#include "CheckCGIPolling.h"

#include "ErrorHandler.h"
#include "LogWritter.h"
#include "ResourceFilePath.h"
#include "WMSiteHost.h"

#include <QNetworkCookie>

namespace {

void trace(const QString& message) {
    LogWritter::SharedLogWritter().WriteLogMessage(message, true);
}

const QString kDisable = QStringLiteral("Disable the web management");

} // namespace

CheckCGIPolling::CheckCGIPolling(const WMUser& user, const Services& services, QObject* parent)
    : QObject(parent), mUser(user), mServices(services),
      mFiles(services.resources.WebManagementConfFile(), services.resources.WebManagementConfFileTemp()) {
    mPollingTimer.setInterval(kInterval);
    connect(&mPollingTimer, &QTimer::timeout, this, &CheckCGIPolling::CheckWebManagementState);
}

void CheckCGIPolling::Start() {
    // Set directly, without ChangeInState, so that a "Yes" in the first cycle is announced even
    // when the state was ACTIVE before.
    mWebManagementState = IDLE;
    trace("Polling start");
    Stop();
    mPollingTimer.start();
    CheckWebManagementState();
}

void CheckCGIPolling::Stop() {
    // The timer must be asked before it is stopped: 2 means it was running, 3 that it was not. To
    // stopped() both mean the same.
    mStopeRunState = mPollingTimer.isActive() ? 2 : 3;
    mPollingTimer.stop();
}

bool CheckCGIPolling::stopped() const {
    return mStopeRunState != 0 || mServices.sleeper.isInterrupted();
}

void CheckCGIPolling::CheckWebManagementState() {
    // An unreadable error file may hide the user's entry, such as a refused password that must
    // not be sent again.
    if (!mFiles.errorsReadable()) {
        trace("The web management error file cannot be read: polling waits");
        return;
    }
    if (!mFiles.errorEntry(mUser.UserName()).isEmpty()) {
        trace("temp conf file detail found for the user");
        return;
    }
    // Clears the 2 or 3 that Stop() leaves, also when called by Start(); otherwise stopped() would
    // end the cycle after its first try.
    mStopeRunState = 0;
    bool retry = false;
    int tries = 0;
    do {
        const QString host = WMSiteHost::CGIScripServer(WMSiteHost::serverNameOf(mUser));
        SynchronousWrapper::Request request;
        request.url =
            mServices.resources.CheckCGIURL(mUser.UserName(), mUser.Password(), mUser.MPCName(), host);
        const WMConnection::Reply reply = mServices.connection.send(request);
        ParseCheckResult(reply, &retry);
        if (retry || reply.data.isEmpty()) {
            ++tries;
            trace(QString("Retry count [%1]").arg(tries));
            mServices.sleeper.sleep(kPause);
        }
    } while (retry && tries < kTries && !stopped());
    // This is the number from the last try alone, because ParseCheckResult clears it for each
    // reply: an error followed by "No" adds no entry here.
    if (mErrorNumber != 0) {
        trace(QString("Error number [%1] has occured").arg(mErrorNumber));
        mFiles.setError(mUser.UserName(), "4", kDisable, true);
    }
    mStopeRunState = 1;
}

int CheckCGIPolling::ParseCheckResult(const WMConnection::Reply& reply, bool* retry) {
    // LookupErrorMsg leaves the number alone when nothing matches, so an old one would otherwise
    // count for this reply.
    mErrorNumber = 0;
    if (reply.data.isEmpty()) {
        trace("Polling request resulted nil");
        ChangePollingState(IDLE, {});
        return 0;
    }
    const QString text = QString::fromUtf8(reply.data);
    // The match is exact: "yes", or "Yes" with a line end, goes to the error table instead.
    if (text == QLatin1String("No") || text == QLatin1String("Yes")) {
        const bool yes = text == QLatin1String("Yes");
        ChangePollingState(yes ? ACTIVE : IDLE, yes ? HandleHTTPResponse(reply.headers) : QByteArray());
        return 1;
    }
    trace("Check Error: " + text);
    mServices.errors.LookupErrorMsg(text, retry, &mErrorNumber);
    const auto [state, message] = userStateOf(mErrorNumber);
    if (!state.isEmpty()) {
        trace(QString("Error number [%1] has occured").arg(mErrorNumber));
        mFiles.setError(mUser.UserName(), state, message, false);
    }
    ChangePollingState(IDLE, {});
    return -1;
}

QByteArray CheckCGIPolling::HandleHTTPResponse(const WMConnection::Headers& headers) {
    // Set-Cookie may occur in several fields and field names ignore case, but the cookie's own
    // name must match exactly.
    for (const auto& [name, value] : headers) {
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QNetworkCookie& cookie : QNetworkCookie::parseCookies(value)) {
            if (cookie.name() == "CGISESSID")
                return cookie.value();
        }
    }
    return QByteArray();
}

std::pair<QString, QString> CheckCGIPolling::userStateOf(int errorNumber) {
    if (errorNumber == 9 || errorNumber == 12)
        return {"2", "Invalid Password"};
    // Must come before the range test below, whose 13 to 17 includes 14. So 12 gives "2", 14 gives
    // "3", 13 gives "4", and 0 or 18 an empty state.
    if (errorNumber == 14)
        return {"3", "Canceled account"};
    if ((errorNumber >= 1 && errorNumber <= 8) || errorNumber == 10 || errorNumber == 11 ||
        (errorNumber >= 13 && errorNumber <= 17))
        return {"4", kDisable};
    return {};
}

void CheckCGIPolling::ChangePollingState(State state, const QByteArray& cookie) {
    // Signals only on a change: a second "Yes" while ACTIVE emits nothing, and its cookie is not
    // passed on.
    if (state == mWebManagementState)
        return;
    trace(state == IDLE ? "ACTIVE -> IDLE" : "IDLE -> ACTIVE");
    mWebManagementState = state;
    emit ChangeInState(state, cookie);
}
