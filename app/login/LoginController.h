#pragma once

#include "AccountDetailsJob.h"
#include "AccountServiceJob.h"
#include "KeyWindowState.h"
#include "LoginFlow.h"
#include "LoginOutcome.h"
#include "LoginWindowState.h"
#include "OrkaAccountConfiguration.h"
#include "OrkaQuotaCheck.h"
#include "OrkaQuotaJob.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class NorvaneforMacController;
class SslTunnel;
struct LoginRecord;

// The application's login: prepares the login window, fills it from the remembered login (and
// logs in at once when the user asked for it), runs the login on the typed fields through
// LoginFlow, and on success records the login and hands over to the main controller. The
// window renders state() and shows what the signals ask for; nothing here needs a widget.
class LoginController : public QObject {
    Q_OBJECT
public:
    LoginController(NorvaneforMacController& main, AccountRequests& requests, QObject* parent = nullptr);
    ~LoginController() override;

    const LoginWindowState& state() const { return mState; }
    LoginFlow& flow() { return mFlow; }
    // The transfer tool's port option, chosen by the server override file.
    QString portNumber() const { return PORTNUMBER; }
    bool isLocalServer() const { return LOCALSERVER; }

    void displayLoginWindow();
    void onApplicationLaunch();
    // The window was left after a disconnect: the remembered login never logs in at once then.
    void onDisconnect();
    // The login button, with what the window holds.
    void performLogin(const LoginWindowState& typed);
    // The account picked from the list of an address's accounts.
    void closeUsernameListWindow(const QString& account);
    // The address a link button opens, for the user name typed; empty for none.
    QUrl linkUrl(const QString& action, const QString& user) const;
    // A link button of the login window: the address to open, or, for an upgrade without a user
    // name, none and the alert that asks for the name.
    QUrl openLink(const QString& action, const QString& user);
    // The application's SSL tunnel for a classic account, started before its transfers without
    // waiting; the daemon's tunnel is never touched.
    void launchStunnel();
    // The step once the tunnel has started, or could not (at once when none is starting).
    void whenStunnelStarted(QObject* context, const std::function<void()>& step);
    // The loopback port our own tunnel holds; empty while none of ours listens.
    QString stunnelPort() const;
    void stopStunnel();
    bool isStunnelRunning() const;
    bool isLoginWindowVisible() const { return mState.visible; }
    // The account service or the storage platform is being asked for the login in progress, or
    // its record is being written.
    bool isAskingAccountService() const {
        return mDetailsJob.isRunning() || mServiceJob.isRunning() || mConfigurationJob.isRunning();
    }
    void makeLoginWindowVisible();

    // The key windows of an Orka login, rendered from keyWindowState().
    const KeyWindowState& keyWindowState() const { return mKeyWindow; }
    void customPrivateKeySelected();
    void defaultPrivateKeySelected();
    // The OK of the key-choice window with its two fields, and of the key-entry window.
    void confirmPrivateKey(const QString& key, const QString& confirmation);
    void newEncKeyClickedOKButton(const QString& key);
    void keyWindowClosed();
    // The Orka account of the session uses the default key.
    bool isDefaultKeySet() const;
    // The storage platform's quota and file count asked of the tool again, without the key check;
    // done runs on this thread once the figures are stored or the recalculation was stopped.
    void recalculateOrkaQuota(std::function<void()> done);

signals:
    void stateChanged();
    void alertRequested(const LoginOutcome& outcome);
    void accountListRequested(const QStringList& accounts);
    void loginWindowFadeInRequested(double seconds);
    void keyWindowChanged();

private:
    void validateUser();
    void askAccountService(AccountDetailsJob::Steps steps);
    void accountServiceAnswered(const AccountDetailsJob::Result& result);
    void handle(const LoginOutcome& outcome);
    void displayLoginFailureAlert(const LoginOutcome& outcome);
    void finishClassicLogin(const LoginOutcome& outcome);
    void askNewUserStatus();
    void openMainWindow();
    // The login's record written off the window thread; then runs on it once the files are written
    // (or could not be).
    void recordLogin(const LoginOutcome& outcome, std::function<void()> then);
    LoginRecord loginRecord(const LoginOutcome& outcome) const;
    void writeLoginRecord(const LoginRecord& record, std::function<void()> then);
    // The Orka login (LoginController_Orka.cpp, LoginController_OrkaCompletion.cpp).
    void validateOrkaUser();
    void writeMainServerFile() const;
    void displayEncryptionWindow();
    void closeKeyWindow();
    // The alert of an Orka login; with an exit status, the application ends once it is read.
    void orkaAlert(const QString& text, std::optional<int> exitStatus = std::nullopt);
    void chooseDefaultKey();
    void configureOrkaAccount();
    void onSuccesfulEncryption();
    void validateUserAfterGettingPrivateKey();
    KeyChoice::ServerEntries orkaServerEntries();
    enum class CheckPurpose { Login, Recalculation };
    void finishOrkaLogin(const QString& mainServer);
    void endForProtocolMismatch();
    void calculateQuota(CheckPurpose purpose);
    void stopQuotaCheck();
    void orkaQuotaChecked(const OrkaQuotaCheck::Result& check);
    void orkaLoginChecked(const OrkaQuotaCheck::Result& check);
    void orkaQuotaRecalculated(const OrkaQuotaCheck::Result& check);
    void endRecalculation();
    // Asks the account's details for its totals as a job; then runs with false when the details
    // refuse the account.
    void askAccountTotals(const OrkaQuotaCheck::Result& check, std::function<void(bool accepted)> then);
    bool accountTotals(const OrkaQuotaCheck::Result& check, const AccountRequests::Reply& reply);
    void orkaLoginAccepted();
    void configurationAnswered(OrkaAccountConfiguration::Result result, bool custom);
    void updateTotalQuota(double total, double used);
    void setChecking(bool checking);
    void render();

    NorvaneforMacController& mMain;
    AccountRequests& mRequests;
    LoginFlow mFlow;
    // The account's details asked off the window's thread; stopped first when the login ends.
    AccountDetailsJob mDetailsJob{mRequests};
    LoginWindowState mState;
    std::unique_ptr<SslTunnel> sslTask;
    bool isDisconnectSelected = false;
    bool LOCALSERVER = false;
    QString PORTNUMBER = QStringLiteral("--port=443");
    KeyWindowState mKeyWindow;
    OrkaAccountConfiguration mConfiguration;
    bool isEncKeyConfigured = false;
    bool isEncFileCreated = false;
    bool mShouldVerifyKey = false;
    QString mWebServerName;
    // The private key typed in this login, until it is stored.
    QString mTypedKey;
    // The key and quota check with the tool, and what its answer is for.
    OrkaQuotaJob mQuotaJob;
    CheckPurpose mCheckPurpose = CheckPurpose::Login;
    std::function<void()> mRecalculationDone;
    // The main server the login records once the check has let the account in.
    QString mPendingMainServer;
    // The login's record, the user's status and the account's totals, after the details; stopped by
    // a new login.
    AccountServiceJob mServiceJob{[this] { mRequests.stop(); }};
    // The platform's configuration of an Orka account's key, which may take five minutes.
    AccountServiceJob mConfigurationJob{[this] { mConfiguration.stop(); }};
};
