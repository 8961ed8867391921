#include "LoginController.h"

#include "LoginRecord.h"
#include "NewUserStatus.h"
#include "NorvaneforMacController.h"
#include "PathTemplate.h"
#include "QuotaFile.h"
#include "SchedulePasswords.h"
#include "ServerOverride.h"
#include "SslTunnel.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "UserDefaults.h"
#include "tessaryExtension.h"

#include <QCoreApplication>

namespace {

// The preference that starts the application at login; the blank is part of the key.
const QString kConnectAfterReboot = QStringLiteral("ConnectAfterRebootKey ");
// The login window comes back in half a second as a session ends.
constexpr double kDisconnectFadeSeconds = 0.5;

} // namespace

LoginController::LoginController(NorvaneforMacController& main, AccountRequests& requests, QObject* parent)
    : QObject(parent), mMain(main), mRequests(requests),
      mFlow(requests, main.session(), main.isNorvaneApplication(), main.applicationName()) {
    connect(&mQuotaJob, &OrkaQuotaJob::finished, this, &LoginController::orkaQuotaChecked);
    connect(&mDetailsJob, &AccountDetailsJob::finished, this, &LoginController::accountServiceAnswered);
}

void LoginController::render() {
    emit stateChanged();
}

void LoginController::setChecking(bool checking) {
    mState.checking = checking;
    render();
}

void LoginController::displayLoginWindow() {
    mFlow.prepareWindow();
    LOCALSERVER = ServerOverride::isLocalServer();
    PORTNUMBER = ServerOverride::portOption(LOCALSERVER);
    mState.brandA = mMain.isNorvaneApplication();
    mState.title =
        QString(mState.brandA ? "Norvane v%1" : "Tessary v%1").arg(QCoreApplication::applicationVersion());
    render();
}

void LoginController::makeLoginWindowVisible() {
    mMain.flags().isDisconnecting = false;
    mState.visible = true;
    render();
}

// Fills the window from the last login; the remembered login goes ahead at once when the user
// asked to connect at login, unless he has just disconnected.
void LoginController::onApplicationLaunch() {
    const LoginDetails last(
        mMain.pathForApplicationFile(NorvaneforMacController::kLastUserLoginDetailsFilePath));
    const LoginDetails::Details details = last.read();
    AccountSession& session = mMain.session();
    if (!last.exists() || details.values().value(QStringLiteral("RememberDetails")).toInt() == 0) {
        session.gNorvaneUserName = session.gNorvanePassword = session.guserName = session.gPasswordString =
            "";
        mState.user.clear();
        mState.password.clear();
        mState.ssl = true;
        mState.rememberPassword = !last.exists();
        mState.connectOnLogin = !last.exists() || details.values().value("ConnectOnLogin").toInt() == 1;
    } else {
        const QVariantMap values = details.values();
        session.gNorvaneUserName = values.value("NorvaneUsername", values.value("Username")).toString();
        session.gNorvanePassword = tessaryExtension::decryptedString(
            values.value("NorvanePassword", values.value("Password")).toString());
        session.guserName = details.username();
        session.gPasswordString = details.password();
        mState.user = values.value("isEmailID").toString() == QLatin1String("YES")
                          ? values.value("EmailID").toString()
                          : session.gNorvaneUserName;
        mState.password = session.gNorvanePassword;
        mState.rememberPassword = true;
        mState.ssl = true;
        mState.connectOnLogin = values.value("ConnectOnLogin").toInt() == 1;
    }
    const UserDefaults defaults(UserDefaults::path());
    const bool atReboot = defaults.objectForKey(kConnectAfterReboot).toBool();
    const bool atOnce = mState.rememberPassword && !isDisconnectSelected &&
                        (atReboot || mState.connectOnLogin) &&
                        (!mState.user.isEmpty() || !mState.password.isEmpty());
    defaults.setObject(false, kConnectAfterReboot);
    if (!atOnce) {
        makeLoginWindowVisible();
        return;
    }
    setChecking(true);
    validateUser();
}

void LoginController::onDisconnect() {
    stopQuotaCheck();
    mServiceJob.stop();
    mConfigurationJob.stop();
    AccountSession& session = mMain.session();
    session.mIsOrkaUser = session.mIsOrkaUserError = session.mIsNewUser = session.mIsNewUserError = false;
    emit loginWindowFadeInRequested(kDisconnectFadeSeconds);
    isDisconnectSelected = true;
    onApplicationLaunch();
    displayLoginWindow();
}

void LoginController::performLogin(const LoginWindowState& typed) {
    mMain.flags().isDisconnecting = false;
    mState.user = typed.user;
    mState.password = typed.password;
    mState.ssl = typed.ssl;
    mState.rememberPassword = typed.rememberPassword;
    mState.connectOnLogin = typed.connectOnLogin;
    if (const std::optional<LoginOutcome> refusal = mFlow.checkFields(typed.user, typed.password)) {
        displayLoginFailureAlert(*refusal);
        return;
    }
    setChecking(true);
    validateUser();
}

void LoginController::validateUser() {
    const LoginDetails::Details last =
        LoginDetails(mMain.pathForApplicationFile(NorvaneforMacController::kLastUserLoginDetailsFilePath))
            .read();
    const QString user = mState.user;
    const QString password = mState.password;
    askAccountService(
        [user, password, last](LoginFlow& flow) { return flow.validateUser(user, password, last); });
}

void LoginController::closeUsernameListWindow(const QString& account) {
    mState.user = account;
    setChecking(true);
    const QString password = mState.password;
    askAccountService(
        [account, password](LoginFlow& flow) { return flow.continueWithAccount(account, password); });
}

// The service may take minutes to answer: the window stays live meanwhile, showing that it checks.
void LoginController::askAccountService(AccountDetailsJob::Steps steps) {
    mServiceJob.stop();
    mDetailsJob.start(mFlow, mMain.session(), std::move(steps));
}

void LoginController::accountServiceAnswered(const AccountDetailsJob::Result& result) {
    mMain.session() = result.session;
    mFlow.adoptStateOf(result.flow);
    handle(result.outcome);
}

void LoginController::handle(const LoginOutcome& outcome) {
    if (!outcome.userField.isEmpty())
        mState.user = outcome.userField;
    switch (outcome.kind) {
    case LoginOutcome::Kind::Failed:
        displayLoginFailureAlert(outcome);
        break;
    case LoginOutcome::Kind::ChooseAccount:
        setChecking(false);
        emit accountListRequested(outcome.accounts);
        break;
    case LoginOutcome::Kind::Orka:
        validateOrkaUser();
        break;
    case LoginOutcome::Kind::Classic:
        finishClassicLogin(outcome);
        break;
    }
}

void LoginController::displayLoginFailureAlert(const LoginOutcome& outcome) {
    mState.checking = false;
    if (!outcome.sessionLine.isEmpty())
        TSLogger::logTessarySession(outcome.sessionLine);
    // Any failed login offers the proxy settings, not only one of an account known to be classic:
    // behind a proxy the service is never reached, so the account's kind is never learnt, and the
    // button would never show to the one user who needs it.
    if (outcome.alertTitle == QLatin1String("Login failed!"))
        mState.proxySettingsVisible = true;
    emit alertRequested(outcome);
    makeLoginWindowVisible();
}

// The storage password stays in the session: each transfer child gets it from there, never
// from the application's own environment, where every later child would inherit it.
void LoginController::finishClassicLogin(const LoginOutcome& outcome) {
    mMain.setOrkaUserStatus(false, false);
    mMain.setSSLFlag(mState.ssl);
    mState.checking = false;
    TSLogger::logTessarySession(
        QString("Successfully logged on to '%1' account").arg(mMain.session().gNorvaneUserName));
    mState.visible = false;
    render();
    recordLogin(outcome, [this] { askNewUserStatus(); });
}

// The main window opens once the account's status is known: it decides the multiple-computer
// message and the toolbar. The status requests may take two minutes; they run as a job.
void LoginController::askNewUserStatus() {
    const QString details = mMain.pathForApplicationFile(NorvaneforMacController::kLoginDetailsFilePath);
    if (NewUserStatus::knownWithoutAsking(mMain.session(), details)) {
        openMainWindow();
        return;
    }
    mServiceJob.start([this, details, server = mFlow.mainServerName(),
                       user = mMain.currentTessaryUserName()]() -> AccountServiceJob::Answer {
        const std::optional<bool> isNew = NewUserStatus::ask(mRequests, server, user);
        return [this, details, isNew] {
            NewUserStatus::record(mMain.session(), details, isNew);
            openMainWindow();
        };
    });
}

void LoginController::openMainWindow() {
    mMain.onLoginSuccess();
    TSLogger::logInteractiveTrace(QStringLiteral("Exit of validateUser  "));
}

void LoginController::recordLogin(const LoginOutcome& outcome, std::function<void()> then) {
    LoginRecord record = loginRecord(outcome);
    record.serverEntries = {{record.storageUser, mFlow.mainServerName()},
                            {mFlow.mainServerName(), mFlow.serverName()},
                            {mFlow.serverName(), mFlow.quotaServerName()}};
    writeLoginRecord(record, std::move(then));
}

LoginRecord LoginController::loginRecord(const LoginOutcome& outcome) const {
    const AccountSession& session = mMain.session();
    LoginRecord record;
    record.norvaneUser = session.gNorvaneUserName;
    record.norvanePassword = session.gNorvanePassword;
    record.storageUser = mMain.currentTessaryUserName();
    record.storagePassword = mMain.currentTessaryUserPassword();
    record.emailID = outcome.emailID;
    record.storageServer = session.gServerName;
    record.userAtServer = mMain.currentTessaryUserAtServer();
    record.sslState = mMain.currentUseSSLState();
    record.quota = session.gNorvaneQuota;
    record.quotaServer = session.gQuotaServerName;
    record.rememberDetails = mState.rememberPassword;
    record.connectOnLogin = mState.connectOnLogin;
    return record;
}

// The login details, the last user's and the user's schedules (which carry the storage password)
// are synced to the disk under their locks, which on a busy disk or with a lock held elsewhere takes
// seconds: the window thread goes on, and the login goes on once they are written, since what
// follows reads them.
void LoginController::writeLoginRecord(const LoginRecord& record, std::function<void()> then) {
    const QString details =
        mMain.writablePathForApplicationFile(NorvaneforMacController::kLoginDetailsFilePath);
    const QString last =
        mMain.writablePathForApplicationFile(NorvaneforMacController::kLastUserLoginDetailsFilePath);
    mServiceJob.start([record, details, last, then = std::move(then)]() -> AccountServiceJob::Answer {
        SchedulePasswords::update(record.storageUser, record.storagePassword);
        const bool written = !details.isEmpty() && !last.isEmpty() && record.write(details, last);
        return [written, then] {
            if (!written)
                TSLogger::logInteractiveTrace(QStringLiteral("The login details could not be written"));
            then();
        };
    });
}

QUrl LoginController::openLink(const QString& action, const QString& user) {
    if (action != QLatin1String("upgradeAccount") || !user.trimmed().isEmpty())
        return linkUrl(action, user);
    LoginOutcome alert;
    alert.alertTitle = mMain.applicationName();
    alert.alert = QStringLiteral("Enter your %1 Username or email address to upgrade your account. To "
                                 "subscribe, visit %2")
                      .arg(mState.brandA ? QStringLiteral("Norvane") : QStringLiteral("Tessary"),
                           TSLocalizedString(QStringLiteral("WebSiteAddress")));
    alert.buttons = {QStringLiteral("OK")};
    emit alertRequested(alert);
    return QUrl();
}

// The configured addresses; a user name fills its place encoded, so that it stays one value.
QUrl LoginController::linkUrl(const QString& action, const QString& user) const {
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(user));
    if (action == QLatin1String("forgotPassword"))
        return QUrl(TSLocalizedString(QStringLiteral("ForgotPasswordLink")));
    if (action == QLatin1String("newUserSignup"))
        return QUrl(TSLocalizedString(QStringLiteral("NewUserSignupLink")));
    if (action == QLatin1String("firewallGuidance"))
        return QUrl(
            PathTemplate::fill(TSLocalizedString(mState.brandA ? QStringLiteral("FirewallGuidanceLink")
                                                               : QStringLiteral("UpgradeAccountLink")),
                               {encoded}));
    if (action != QLatin1String("upgradeAccount") || user.isEmpty())
        return QUrl();
    // Brand A's page is told the used space in bytes, from the quota details in megabytes.
    const double used =
        QuotaFile(mMain.pathForApplicationFile(NorvaneforMacController::kUserDetailsPath)).read().used *
        1048576.0;
    return QUrl(PathTemplate::fill(TSLocalizedString(QStringLiteral("UpgradeAccountLink")),
                                   {encoded, mState.brandA ? QString::number(used, 'f', 6) : QString()}));
}
