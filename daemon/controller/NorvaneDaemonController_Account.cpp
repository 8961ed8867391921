/*
 * Checks an account's login and finds the servers its transfers go to, sharing the results through
 * controller fields such as gServerName, gQuotaServerName and gUserAtServer. A classic check runs
 * the transfer tool, which writes its output to the login-check file, and the verdict is then
 * parsed from that file. When the verdict is bad, a rate-limited server lookup may change the
 * server fields before the next attempt. The lookups validate a reply before storing it, so a
 * refused reply leaves the previous servers in place. Several steps spin a nested event loop while
 * they wait, so other requests can run in the middle of these methods.
 */
#include "NorvaneDaemonController.h"

#include "ChildLifetime.h"
#include "ClassicEngine.h"
#include "Clock.h"
#include "DaemonTrace.h"
#include "LoginDetails.h"
#include "OrkaEngine.h"
#include "PrivateFolder.h"
#include "ProtocolMismatch.h"
#include "QuotaFile.h"
#include "ServerLookupReply.h"
#include "ServerOverride.h"
#include "ServiceHosts.h"
#include "ServiceQuery.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr int kLoginAttempts = 6;
// The tool gives up after its own 60-second time-out; the wait allows for its start and end.
constexpr int kLoginCheckWaitMs = 90000;
constexpr qint64 kLookupIntervalMinutes = 60;
constexpr double kStoredMappingFreeMb = 10;

// Spins a local event loop instead of sleeping, so timers, sockets and incoming calls are still
// served. Controller fields may therefore have changed by the time it returns.
void waitFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// Built anew on each call from the current gPasswordString, so a process started after a password
// change gets the new one. The variable's name comes from the engine in use.
QProcessEnvironment NorvaneDaemonController::transferEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(runEngineKind().passwordVariable(), gPasswordString);
    return environment;
}

// The account's kind is the one place that tells the engines apart; the run asks its kind.
const EngineKind& NorvaneDaemonController::runEngineKind() const {
    // Function-local statics live until the process ends, so the returned reference stays valid
    // even if mIsOrkaUser changes later; a caller holding it then still has the earlier kind.
    static const ClassicEngine classic;
    static const OrkaEngine orka;
    if (mIsOrkaUser)
        return orka;
    return classic;
}

namespace {

// The tool's trial login, its output to the login-check file; the password only in its
// environment.
// Through the tunnel the tool goes only to a port our own tunnel holds: with none, the attempt
// fails without a connection, and the account's password never reaches another program.
void runLoginCheck(NorvaneDaemonController& controller, const QString& user) {
    const QString output = controller.pathForApplicationFile(NorvaneDaemonController::kSchedulerLoginInfo);
    PrivateFolder::ensure(QFileInfo(output).path());
    // The previous attempt's output has to go before the early return below. Otherwise an old line
    // with exit code 0 would make isLoginSuccess accept an attempt that made no connection.
    QFile::remove(output);
    const QString port = controller.mIsUseSSL ? controller.tunnelPort() : TSLocalizedString("NonSSLPort");
    if (port.isEmpty()) {
        trace("The login check is not made: no tunnel of this daemon listens");
        return;
    }
    // With SSL the tool addresses the local end of the tunnel, without it the storage server
    // itself: user ann gives "ann@localhost::tessary" or "ann@" followed by gServerName and
    // "::tessary".
    const QString target = controller.mIsUseSSL ? QString("%1@localhost::tessary").arg(user)
                                                : QString("%1@%2::tessary").arg(user, controller.gServerName);
    const QStringList arguments = {"-n", "-vvv", "-t", "-z", "--timeout=60", "--port=" + port, target};
    // The whole command goes to the trace, which is one more reason to pass the password through
    // the environment and not as an argument.
    trace(QString("\"%1\" %2 > \"%3\"").arg(controller.mTessaryExecutorPath, arguments.join(' '), output));
    QProcess check;
    ChildLifetime::endWithParent(check);
    check.setProcessEnvironment(controller.transferEnvironment());
    check.setStandardOutputFile(output);
    check.setStandardErrorFile(QProcess::nullDevice());
    // The check's wait runs the event loop, as the account requests before a run do: D-Bus callers
    // are answered while a server takes its time.
    QEventLoop wait;
    // Both signals are connected before the start so that a quick end is not missed. A program
    // that fails to start emits errorOccurred but not finished, hence the second connection.
    QObject::connect(&check, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(&check, &QProcess::errorOccurred, &wait, [&wait](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            wait.quit();
    });
    QTimer::singleShot(kLoginCheckWaitMs, &wait, &QEventLoop::quit);
    check.start(controller.mTessaryExecutorPath, arguments);
    // A start that fails at once has already called quit() on a loop that is not yet running,
    // which has no effect. Entering the loop then would block until the timer fires, 90 seconds
    // later.
    if (check.state() != QProcess::NotRunning)
        wait.exec();
    // Still running here means the timer ended the wait. The process is killed and reaped before
    // the output is read, so nothing writes to the file while isLoginSuccess parses it.
    if (check.state() != QProcess::NotRunning) {
        check.kill();
        check.waitForFinished();
    }
    QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner);
}

// A user with no recorded lookup is allowed one as long as getLocationAll has not been called. A
// user with a record is judged by its age alone.
bool isLookupAllowed(const NorvaneDaemonController& controller, const QString& user) {
    const auto entry = controller.mScriptCalledUserDict.constFind(user);
    if (entry == controller.mScriptCalledUserDict.cend())
        return controller.mGetLocationAllCallCount == 0;
    // The division drops the seconds and the comparison is strict, so the gap is really 61
    // minutes: 3659 seconds give 60 and are refused, 3660 give 61 and pass.
    return entry->secsTo(Clock::now()) / 60 > kLookupIntervalMinutes;
}

} // namespace

// A trial run of the transfer tool that only logs in, through the tunnel when SSL is on; a failed
// attempt may look the account's servers up again (at most once an hour per user). A tunnel that
// keeps failing is never left for a connection in clear: only the user may switch SSL off.
bool NorvaneDaemonController::isValidUser(const QString& user) {
    // An Orka account gets no trial login here: the daily script call is made and the account is
    // accepted whatever that call brings.
    if (mIsOrkaUser) {
        makeScriptCallPerDay(user);
        return true;
    }
    for (int attempt = 1; attempt <= kLoginAttempts; ++attempt) {
        // Leftover tool processes are ended before each attempt, ahead of the new tunnel and the
        // new check.
        killPreviousTessarySchRsyncExcutables();
        startRSyncOperation();
        if (mIsUseSSL) {
            launchStunnel();
            waitForTunnelStart();
        }
        // The order matters: the check needs the tunnel's port, so it runs after
        // waitForTunnelStart, and the tunnel is stopped before the verdict is read, so neither a
        // success nor a retry leaves it running.
        runLoginCheck(*this, user);
        if (mIsUseSSL)
            stopStunnel();
        if (isLoginSuccess())
            return true;
        if (!isLookupAllowed(*this, user))
            continue;
        const bool found = getTessaryDetailsForUser(user, gPasswordString);
        // The time is recorded whether or not servers were found, so a failed lookup also uses up
        // the user's turn and the following attempts log in with the servers already known.
        mScriptCalledUserDict[user] = Clock::now();
        if (!found)
            continue;
        const QString userAtServer = storedUserAtServer(user);
        const QString norvaneUser = storeServersInScheduleItems(user, userAtServer);
        if (norvaneUser.isEmpty())
            continue;
        const QString details = fillTemplate(pathForApplicationFile(kLoginDetailsFilePath), {norvaneUser});
        // The returned name becomes part of a file path, so a '/' or a bare ".." is refused
        // because it could lead to another folder. Details are rewritten only where the file
        // already exists; a new one is not created here.
        if (!norvaneUser.contains('/') && norvaneUser != QLatin1String("..") && QFileInfo::exists(details))
            writeLoginDetails(details, details, user);
    }
    // A server that refused the account answered through the tunnel: only a check that never
    // reached it is the secure connection's failure.
    if (mIsUseSSL &&
        !tessaryExtension::loadStringFromFile(pathForApplicationFile(kSchedulerLoginInfo)).contains("@ERROR"))
        tellSecureConnectionFailed();
    return false;
}

// One text serves both the session logs and the desktop notification, so the two cannot drift
// apart.
QString NorvaneDaemonController::secureConnectionFailedNotice() {
    return QStringLiteral(
        "Unable to connect to the server. Reason: the secure (SSL) connection to the server failed, and the "
        "backup does not go on without it. SSL stays on; try later.");
}

void NorvaneDaemonController::tellSecureConnectionFailed() {
    logToScheduleSessions(secureConnectionFailedNotice());
    showDesktopNotification(notificationInfoForMessage(secureConnectionFailedNotice()));
}

// Without SSL the result depends on gServerName, so the lookups assign that field first and call
// this afterwards. With SSL it names localhost, and a change of storage server does not alter it.
QString NorvaneDaemonController::storedUserAtServer(const QString& user) const {
    return QString("%1@%2::tessary").arg(user, mIsUseSSL ? QString("localhost") : gServerName);
}

// The verdict is the exit code the tool prints in its own output, not the process's exit status. A
// missing or cut-off line counts as failure, which covers a check that was killed or not made.
bool NorvaneDaemonController::isLoginSuccess() const {
    trace("Start of isLoginSuccess  ");
    const QString text = tessaryExtension::loadStringFromFile(pathForApplicationFile(kSchedulerLoginInfo));
    const QString marker = QStringLiteral("_exit_cleanup(code=");
    for (const QString& line : text.split('\n')) {
        if (!line.startsWith(QLatin1String("_exit_cleanup")))
            continue;
        const qsizetype at = line.indexOf(marker);
        // A line with the prefix but no code after the marker is skipped, and the search goes on
        // to the next line.
        if (at < 0 || at + marker.size() >= line.size())
            continue;
        // The first line with a code decides. "_exit_cleanup(code=0, file=x" yields "0" and
        // succeeds; "code=10," yields "10" and fails, because the whole text up to the comma is
        // compared, not its first digit.
        return line.mid(at + marker.size()).section(',', 0, 0) == QLatin1String("0");
    }
    return false;
}

bool NorvaneDaemonController::isOrkaLoginSuccess() {
    trace("Start of isLoginSuccess  ", false);
    const QString text = tessaryExtension::loadStringFromFile(pathForApplicationFile(kSchedulerLoginInfo));
    QStringList lines = text.split('\n');
    lines.removeAll(QString());
    // These two errors are tested before the success line, so they win even when the output also
    // reports an established connection.
    if (text.contains("@ERROR: Connection failed. Reason: failed to establish user root") ||
        text.contains("@ERROR: Connection failed. Reason: failed to locate server root")) {
        trace(text);
        return false;
    }
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("connection established")))
            return true;
    // Reached when no line reports a connection. The user is told to update through the progress
    // log, and through the session log when a session file is set.
    if (ProtocolMismatch::isIn(text)) {
        const QString message =
            "You are currently using an older version of the application. Download and install the latest "
            "version from " +
            TSLocalizedString("WebSiteAddress");
        if (!mSessionFilePath.isEmpty())
            TSLogger::writeSessionLog(message, mSessionFilePath);
        TSBackupProgressLogger::progressLogger().logTessarySession(message, true);
        trace(message);
        return false;
    }
    // The cancelled account changes nothing but the trace; the result is false either way.
    if (text.contains("account has been cancelled"))
        trace(
            fillTemplate(TSLocalizedString(
                             "Unable to connect to Norvane for Mac. Reason: account '%@' has been canceled."),
                         {gNorvaneUserName}));
    return false;
}

// Makes no login: the account passes if a storage server name is already known. On the way it
// resets shared state, switching SSL off and choosing the local-server flag and then the port
// option that depends on it. The account name comes from currentTessaryUserName(), not from the
// parameter.
bool NorvaneDaemonController::isValidOrkaUser(const QString& user) {
    mIsUseSSL = false;
    LOCALSERVER = ServerOverride::isLocalServer();
    PORTNUMBER = ServerOverride::portOption(LOCALSERVER);
    // Updates gQuotaServerName from the storage host; gServerName itself is left as it was, so the
    // test below judges the name set earlier.
    getServername(gServerName);
    trace(QString("gServerName in Validation:%1").arg(gServerName));
    if (gServerName.isEmpty()) {
        isValidUserFlag = false;
        return false;
    }
    gUserAtServer = QString("%1@%2::tessary").arg(currentTessaryUserName(), gServerName);
    Q_UNUSED(user);
    trace("loginSuccess :YES");
    return true;
}

// A host without a known quota server leaves gQuotaServerName alone, so the returned name can
// belong to an earlier host.
QString NorvaneDaemonController::getServername(const QString& host) {
    const QString quota = ServiceHosts::quotaServerForWebHost(host);
    if (!quota.isEmpty())
        gQuotaServerName = quota;
    return gQuotaServerName;
}

// The reverse mapping of getServername; it changes no field.
QString NorvaneDaemonController::getServername1(const QString& host) {
    return ServiceHosts::webHostForQuotaServer(host);
}

namespace {

ServiceQuery::Items lookupCredentials(const NorvaneDaemonController& controller, const QString& user,
                                      const QString& password) {
    // A brand-A classic account is looked up by its Norvane name and the password in its
    // login-details file, so the caller's user and password are ignored in that case. Other
    // accounts send what the caller passed.
    if (!controller.isNorvaneApplication() || controller.mIsOrkaUser)
        return {{"username", user}, {"password", password}};
    const QString details = NorvaneDaemonController::fillTemplate(
        controller.pathForApplicationFile(NorvaneDaemonController::kLoginDetailsFilePath),
        {controller.gNorvaneUserName});
    return {{"username", controller.gNorvaneUserName},
            {"password", LoginDetails(details).read().norvanePassword()}};
}

// Used for answers that concern the account itself. The session log is written only if a session
// file is set; the progress log and the trace get the message regardless.
void logRefusal(NorvaneDaemonController& controller, const QString& message) {
    TSBackupProgressLogger::progressLogger().logTessarySession(message, true);
    if (!controller.mSessionFilePath.isEmpty())
        TSLogger::writeSessionLog(message, controller.mSessionFilePath);
    trace(message);
}

} // namespace

// Network failures are retried, but a reply that arrives is final, even when it refuses the
// account. The server fields change only on success.
bool NorvaneDaemonController::getTessaryDetailsForUser(const QString& user, const QString& password) {
    const bool brandA = isNorvaneApplication();
    const QString script = brandA ? QStringLiteral("/cgi-bin/get_norvane_orka_details_xml_ip.cgi")
                                  : QStringLiteral("/cgi-bin/get_tswin_orka_details_xml_ip.cgi");
    const QString url =
        ServiceQuery::url("https", ServiceQuery::webHost(), script, lookupCredentials(*this, user, password));
    trace(brandA ? "get_norvane_orka_details_xml_ip.cgi\n" : "\nget_tswin_orka_details_xml_ip.cgi\n");
    QByteArray reply;
    for (int attempt = 0;; ++attempt) {
        QString error;
        reply = executeAsynchronousScript(url, &error);
        if (error.isEmpty() && !reply.isEmpty())
            break;
        trace("unable to fetch details from script");
        // The list of waits also sets the number of requests. With waits of 1000, 2000 and 3000 ms
        // and a scale of 0.5 there are three requests, followed by pauses of 500, 1000 and 1500
        // ms, the last one before giving up. An empty list means one request and no pause.
        if (attempt >= mLookupRetryWaitsMs.size() - 1) {
            if (!mLookupRetryWaitsMs.isEmpty())
                waitFor(int(mLookupRetryWaitsMs.last() * mRunWaitScale));
            return false;
        }
        waitFor(int(mLookupRetryWaitsMs.value(attempt) * mRunWaitScale));
    }
    const ServerLookupReply answer = ServerLookupReply::parse(reply);
    switch (answer.kind()) {
    case ServerLookupReply::Kind::Unusable:
        trace("The server lookup's reply was refused: " + answer.problem());
        return false;
    case ServerLookupReply::Kind::PasswordRefused:
        logRefusal(*this, "Login failed. Error: password do not match");
        return false;
    case ServerLookupReply::Kind::Cancelled:
        logRefusal(*this, "Login failed. Error: account has been canceled");
        return false;
    case ServerLookupReply::Kind::Expired:
        logRefusal(*this, "Login failed. Error: account has expired");
        return false;
    case ServerLookupReply::Kind::Maintenance:
        logRefusal(*this, "Your account is under maintenance.");
        return false;
    case ServerLookupReply::Kind::Servers:
        break;
    }
    // Only a reply of kind Servers gets this far. The storage server is set first because
    // storedUserAtServer reads it.
    gServerName = answer.storageServer();
    gQuotaServerName = ServiceHosts::webServerFor(answer.quotaServer());
    gUserAtServer = storedUserAtServer(user);
    trace(QString("Servers of %1: storage %2, web %3").arg(user, gServerName, gQuotaServerName));
    return true;
}

// The location reply's words: the first names the service's own domain, word 1 is the storage
// server and word 4 the web server.
bool NorvaneDaemonController::getLocationAll(const QString& user) {
    // Counted before the request, so a failed call counts too. From here on isLookupAllowed
    // refuses users who have no recorded lookup.
    ++mGetLocationAllCallCount;
    QString error;
    const QByteArray reply =
        executeAsynchronousScript(ServiceQuery::url("https", ServiceQuery::webHost(),
                                                    "/cgi-bin/get_location_all_webdav", {{"user", user}}),
                                  &error);
    trace("get Location");
    const QStringList words = QString::fromUtf8(reply).trimmed().split(' ');
    // The port is cut off, since the reply's first word is compared with the bare domain.
    const QString domain = ServiceQuery::webHost().section(':', 0, 0);
    // The size test has to precede the at() calls, which require a valid index; word 4 needs at
    // least five words. Splitting on single spaces keeps empty words, so a double space shifts the
    // positions.
    if (!error.isEmpty() || words.size() < 5 || !words.at(0).endsWith(domain) ||
        !ServiceQuery::isHostName(words.at(1)) || !ServiceQuery::isHostWithPort(words.at(4))) {
        trace("The location reply was refused: it does not name the account's servers");
        return false;
    }
    gServerName = words.at(1);
    gQuotaServerName = ServiceHosts::webServerFor(words.at(4));
    gUserAtServer = storedUserAtServer(user);
    return true;
}

bool NorvaneDaemonController::fetchServerIP() {
    // With a local server no request is made and the current server fields are kept.
    if (LOCALSERVER)
        return true;
    QString error;
    const QByteArray reply =
        executeAsynchronousScript(ServiceQuery::url("http", TSLocalizedString("AccountServiceHttpHost"),
                                                    "/cgi-bin/get_nvorka_server.pl",
                                                    {{"username", guserName}, {"password", gPasswordString}}),
                                  &error);
    const QStringList lines = QString::fromUtf8(reply).split('\n');
    // The label is removed if present, so "Orka Server Hostname: host1" and a plain "host1" both
    // give "host1". value() returns an empty string for a missing line, where at() would need the
    // line to exist.
    const QString storage = lines.value(0).trimmed().remove(QRegularExpression("^Orka Server Hostname: "));
    const QString web = lines.value(1).trimmed().remove(QRegularExpression("^Orka Web API Hostname: "));
    if (!error.isEmpty() || !ServiceQuery::isHostName(storage) || !ServiceQuery::isHostWithPort(web)) {
        trace("The Orka server reply was refused: it does not name the account's servers");
        return false;
    }
    gServerName = storage;
    gQuotaServerName = web;
    gUserAtServer = storedUserAtServer(guserName);
    return true;
}

namespace {

// The stored mapping of a brand-A login: [classic user, classic password, total quota in bytes].
QStringList storedMapping(const QString& path, const QString& user, const QString& password) {
    if (!QFileInfo::exists(path))
        return {};
    const LoginDetails::Details details = LoginDetails(path).read();
    // Name and password must both match, so a mapping saved under an earlier password is not
    // reused. An empty list means no match.
    if (details.norvaneUsername() != user || details.norvanePassword() != password)
        return {};
    return {details.username(), details.password(), details.norvaneQuota()};
}

} // namespace

// Returns classic user, classic password and total quota, or an empty list when there is no
// mapping. A stored mapping is preferred while the quota file shows enough free space; otherwise
// the service is asked.
QStringList NorvaneDaemonController::getTessaryUsernamePasswordFromNorvaneUsername(const QString& user,
                                                                                   const QString& password) {
    QStringList stored;
    const QString last = pathForApplicationFile(kLastUserLoginDetailsFilePath);
    // The last-user file is the gate: without it the user's own details file is not consulted
    // either.
    if (QFileInfo::exists(last)) {
        stored = storedMapping(last, user, password);
        if (stored.isEmpty())
            stored = storedMapping(fillTemplate(pathForApplicationFile(kLoginDetailsFilePath), {user}), user,
                                   password);
    }
    if (!stored.isEmpty()) {
        const QVariantMap quota = mQuota.getQuotaDetailsOfNextScheduledUser();
        const QString quotaFile = fillTemplate(pathForApplicationFile(kUserDetailsPath),
                                               {isNorvaneApplication() ? gNorvaneUserName : guserName});
        // The free space must exceed the limit: a total of 5000 with 4990 used leaves exactly 10,
        // so the service is asked. The stored mapping is still held for the blank reply below.
        if (QFileInfo::exists(quotaFile) && quota.value(QuotaFile::kTotalQuotaSize).toDouble() -
                                                    quota.value(QuotaFile::kUsedQuotaSize).toDouble() >
                                                kStoredMappingFreeMb)
            return stored;
    }
    QString error;
    const QByteArray reply = executeAsynchronousScript(
        ServiceQuery::url("https", ServiceQuery::webHost(), "/cgi-bin/norvanee_get_tessary_and_norvane_new",
                          {{"user", user}, {"pass", password}}),
        &error);
    trace("2. call: norvanee_get_tessary_and_norvane_new");
    if (!error.isEmpty() || reply.isEmpty()) {
        TSLogger::logDaemonSession(QString("Login failed. Error: Invalid username or password."));
        setIsBusinessUser("Personal");
        return {};
    }
    const QString text = QString::fromUtf8(reply).trimmed();
    // A reply of nothing but white space, such as a lone line break, falls back to the stored
    // mapping, which may itself be empty. A reply without a single byte was already handled above
    // as a failed login.
    if (text.isEmpty())
        return stored;
    if (text == QLatin1String("windows_user")) {
        TSLogger::logDaemonSession(QString(
            "Login failed. Error:This is an Norvane for Windows account. It cannot be used with the Norvane "
            "for Mac application, as Windows and Mac accounts are not inter-operable."));
        return {};
    }
    const QStringList fields = text.split(':');
    bool numeric = false;
    // value() tolerates a short list, so this can run before the size test; a missing or
    // non-numeric quota leaves the flag false.
    fields.value(3).toDouble(&numeric);
    if (fields.size() < 5 || fields[0] != QLatin1String("tessary") || fields[1].isEmpty() || !numeric) {
        trace("The credential mapping's reply was refused: it is not a mapping of a classic account");
        setIsBusinessUser("Personal");
        return {};
    }
    // For "tessary:ann:pw:5000:Personal" the account type is "Personal" and the result is ann, pw
    // and 5000. Fields after the fifth are ignored.
    setIsBusinessUser(fields[4]);
    return {fields[1], fields[2], fields[3]};
}

void NorvaneDaemonController::logoutStr() {
    // The flag limits the message to one per logout until it is cleared elsewhere. An empty name
    // returns before the flag is set, so a later call with a name still logs.
    if (isUpdatedUserLogoutMsg || gNorvaneUserName.isEmpty())
        return;
    isUpdatedUserLogoutMsg = true;
    const QString line = QString("%1 has logged out").arg(gNorvaneUserName);
    TSBackupProgressLogger::progressLogger().logDaemonSession(line, true);
    TSBackupProgressLogger::progressLogger().writeSessionLog(line, mSessionFilePath, true);
}
