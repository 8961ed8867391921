/*
 * Completes an Orka login once its key is settled, and repeats the quota part on request.
 * validateUserAfterGettingPrivateKey works out the servers, and calculateQuota starts the tool's
 * check as a job. Its answer enters at orkaQuotaChecked, which sends it to the login or the
 * recalculation according to mCheckPurpose. Both then ask the account's details in a second job
 * and store the totals through accountTotals. stopQuotaCheck must come before a new check, since
 * the purpose, the pending server and the recalculation's callback are single shared fields.
 */
#include "LoginController.h"

#include "LoginRecord.h"
#include "NorvaneforMacController.h"
#include "OrkaKeyFiles.h"
#include "OrkaQuotaCheck.h"
#include "ProxyController.h"
#include "QuotaFile.h"
#include "ServerOverride.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TSXMLParserController.h"

#include <QFileInfo>

// The completion of an Orka login: the servers, the key and quota check with the transfer tool,
// then the login's records and the hand-over to the main window.

namespace {

const QString kEndTrace = QStringLiteral("End of validateUserAfterGettingPrivateKey  ");
// This is 1/1048576, a power of two that a double holds exactly, so 5242880 bytes give 5.0.
// accountTotals divides by 1048576.0 to the same effect.
constexpr double kBytesToMegabytes = 9.5367431640625e-07;
// The application of an older protocol than the server's ends with a failure status.
constexpr int kOlderVersionExitStatus = 1;

// Takes an optional name so that lookups can be chained: a missing first entry makes the second
// one missing too, without a test in between.
std::optional<QString> entryOf(const QVariantMap& values, const std::optional<QString>& name) {
    if (!name || !values.contains(*name))
        return std::nullopt;
    return values.value(*name).toString();
}

// A figure of the account details in bytes, as megabytes; nothing for a text that is no
// whole number of bytes.
std::optional<double> megabytes(const QString& text) {
    // The conversion fails for an empty text, for "1.5" and for a number too large for 64 bits.
    // "0" is a valid figure and gives 0.0, which accountTotals then treats as not given.
    bool number = false;
    const qint64 bytes = text.toLongLong(&number);
    if (!number || bytes < 0)
        return std::nullopt;
    return double(bytes) * kBytesToMegabytes;
}

} // namespace

KeyChoice::ServerEntries LoginController::orkaServerEntries() {
    const QString detailsPath = mMain.pathForApplicationFile(NorvaneforMacController::kLoginDetailsFilePath);
    const QString path =
        QFileInfo::exists(detailsPath)
            ? detailsPath
            : mMain.pathForApplicationFile(NorvaneforMacController::kLastUserLoginDetailsFilePath);
    const QVariantMap values = LoginDetails(path).read().values();
    // Read before the local server returns, so the name is taken over in that case as well. A file
    // without the entry leaves the earlier name in place.
    if (values.contains(QStringLiteral("webServerName")))
        mWebServerName = values.value(QStringLiteral("webServerName")).toString();
    if (LOCALSERVER) {
        const QString local = ServerOverride::text().value_or(QString());
        return {local, local};
    }
    // The user's entry names a server, and that server's name is itself looked up. With "ann"
    // leading to "main1" and "main1" to "main1", both entries are "main1"; this is the shape
    // orkaLoginAccepted records.
    KeyChoice::ServerEntries entries;
    entries.first = entryOf(values, mMain.currentTessaryUserName());
    entries.second = entryOf(values, entries.first);
    return entries;
}

// Gets the servers as a list of words: the first selects the storage and quota servers, the second
// is the main server to record. Without a list the login fails with an alert, before the session's
// servers are touched.
void LoginController::validateUserAfterGettingPrivateKey() {
    TSLogger::logInteractiveTrace(QStringLiteral("Start of validateUserAfterGettingPrivateKey  "));
    setChecking(true);
    mMain.setSSLFlag(mState.ssl);
    AccountSession& session = mMain.session();
    const std::optional<QStringList> words =
        KeyChoice::serverWords(KeyChoice::serverText(orkaServerEntries(), session.gServerName));
    if (!words) {
        LoginOutcome outcome;
        outcome.alertTitle = QStringLiteral("Login failed!");
        outcome.alert = QStringLiteral("Invalid username or password.");
        outcome.buttons = {QStringLiteral("OK")};
        outcome.sessionLine = QString("Login failed. \nReason: Invalid username:%1 or password.")
                                  .arg(mMain.currentNorvaneUserName());
        displayLoginFailureAlert(outcome);
        TSLogger::logInteractiveTrace(kEndTrace);
        return;
    }
    const ServiceHosts::StorageServers servers = KeyChoice::serversOfFirstWord(
        {session.gWebDAVServerName, session.gQuotaServerName}, words->at(0), mWebServerName);
    session.gWebDAVServerName = servers.webStorage;
    session.gQuotaServerName = servers.quota;
    // The size is tested first, so at(1) is not read past the end. Without a main server no check
    // is started, and the checking state is taken back.
    if (words->size() < 2 || words->at(1).isEmpty()) {
        setChecking(false);
        return;
    }
    finishOrkaLogin(words->at(1));
}

// The key and quota check; the login goes on when its answer arrives.
void LoginController::finishOrkaLogin(const QString& mainServer) {
    // Kept in a field because the check answers later; orkaLoginAccepted reads it when the record
    // is made.
    mPendingMainServer = mainServer;
    stopQuotaCheck();
    calculateQuota(CheckPurpose::Login);
}

void LoginController::orkaQuotaChecked(const OrkaQuotaCheck::Result& check) {
    isEncFileCreated = true;
    if (mCheckPurpose == CheckPurpose::Recalculation)
        orkaQuotaRecalculated(check);
    else
        orkaLoginChecked(check);
}

// A protocol mismatch, maintenance and a key failure end the attempt here, in that order. Any
// other error text does not: the account's details then decide whether the user gets in.
void LoginController::orkaLoginChecked(const OrkaQuotaCheck::Result& check) {
    if (check.protocolMismatch) {
        endForProtocolMismatch();
        return;
    }
    if (check.error == OrkaQuotaCheck::kMaintenance) {
        orkaAlert(QStringLiteral("Your account is under maintenance. Try later."));
        setChecking(false);
        TSLogger::logInteractiveTrace(check.error);
        return;
    }
    if (check.error == OrkaQuotaCheck::kKeyFailure) {
        orkaAlert(QStringLiteral("Enter a valid encryption key"));
        // The rejected key is dropped before the window is rebuilt. displayEncryptionWindow also
        // clears the checking state, so setChecking is not needed here. The last call selects
        // Custom and emits the change that makes the raised count known.
        mTypedKey.clear();
        displayEncryptionWindow();
        ++mKeyWindow.fieldsCleared;
        customPrivateKeySelected();
        TSLogger::logInteractiveTrace(check.error);
        return;
    }
    askAccountTotals(check, [this](bool accepted) {
        if (accepted) {
            orkaLoginAccepted();
            return;
        }
        orkaAlert(QStringLiteral("Login failed. Reason: Invalid username or password."));
        setChecking(false);
        TSLogger::logInteractiveTrace(kEndTrace);
    });
}

void LoginController::orkaLoginAccepted() {
    mState.visible = false;
    render();
    LoginRecord record = loginRecord(LoginOutcome());
    record.orka = true;
    record.webServerName = mWebServerName;
    record.serverEntries = {{record.storageUser, mPendingMainServer},
                            {mPendingMainServer, mPendingMainServer}};
    TSLogger::logTessarySession(
        QString("Successfully logged on to '%1' account").arg(mMain.session().gNorvaneUserName));
    // The key is stored before it is cleared from memory, and not before the check and the details
    // have accepted the login.
    mMain.orkaKeyFiles().storeKey(mState.user, mTypedKey);
    mTypedKey.clear();
    // The hand-over waits for the record, so the main window does not open while the login's files
    // are still being written.
    writeLoginRecord(record, [this] {
        mMain.onLoginSuccess();
        setChecking(false);
        TSLogger::logInteractiveTrace(kEndTrace);
    });
}

void LoginController::endForProtocolMismatch() {
    TSLogger::logInteractiveTrace(
        "You are currently using an older version of the application. Download and install the latest "
        "version from " +
        TSLocalizedString(QStringLiteral("WebSiteLink")));
    // The exit status travels with the alert, which lets the user read the text before the
    // application ends. Control still returns to the caller, and both callers return at once.
    orkaAlert(QStringLiteral("You are currently using an older version of the application. Download and "
                             "install the latest version"),
              kOlderVersionExitStatus);
}

// The storage platform's recalculation: the tool's figures and the account's totals are stored
// as at login, and the tool's refusals are told. done runs once it has ended, whichever way.
void LoginController::recalculateOrkaQuota(std::function<void()> done) {
    // The stop must come before the callback is stored: it ends a recalculation in progress by
    // running mRecalculationDone, and would otherwise run the new callback before the check had
    // begun.
    stopQuotaCheck();
    mRecalculationDone = std::move(done);
    calculateQuota(CheckPurpose::Recalculation);
}

void LoginController::orkaQuotaRecalculated(const OrkaQuotaCheck::Result& check) {
    if (check.protocolMismatch) {
        endRecalculation();
        endForProtocolMismatch();
        return;
    }
    // The totals are asked even when the tool reported an error, and the accepted flag is ignored
    // because a refusal does not end the session here. The error is copied, since check is gone
    // when the answer arrives.
    askAccountTotals(check, [this, error = check.error](bool) {
        if (error == OrkaQuotaCheck::kMaintenance)
            orkaAlert(QStringLiteral("Your account is under maintenance. Try later."));
        else if (error == OrkaQuotaCheck::kKeyFailure)
            orkaAlert(QStringLiteral("Enter a valid encryption key"));
        endRecalculation();
    });
}

void LoginController::endRecalculation() {
    // The field is emptied before the callback runs. It therefore runs once at most, and may
    // itself start another recalculation without losing that one's callback.
    if (const std::function<void()> done = std::exchange(mRecalculationDone, nullptr))
        done();
}

// The tool reads the typed key from the temporary key file, or else the stored key from a
// session file of its own; either is gone once the check has ended, whichever way.
void LoginController::calculateQuota(CheckPurpose purpose) {
    const AccountSession& session = mMain.session();
    OrkaQuotaCheck::Account account;
    account.toolPath = TSLocalizedString(QStringLiteral("ExecuterPathOrka"));
    account.user = mMain.currentTessaryUserName();
    account.password = mMain.currentTessaryUserPassword();
    account.server = session.gServerName;
    account.port = PORTNUMBER;
    account.proxyArgument = ProxyController::initWithProxyDetailsFilePath(
                                mMain.pathForApplicationFile(NorvaneforMacController::kProxySetting))
                                .proxyArgument();
    account.privateKey = !session.isDefaultKeySet;
    OrkaQuotaJob::Key key;
    key.typed = mTypedKey;
    key.typedPath = mMain.writablePathForApplicationFile(NorvaneforMacController::kTempEncryptionKeyPath);
    // The flag is used up by this check: after an OK in a key window the next check verifies the
    // key, and the one after it does not. A recalculation the user clicked leaves the verification
    // out.
    const bool verify = mShouldVerifyKey && !mMain.flags().recalculateClicked;
    mShouldVerifyKey = false;
    mCheckPurpose = purpose;
    mQuotaJob.start(account, key, verify);
}

// A check that still runs gives way, with the totals asked after it; a recalculation stopped this
// way has ended too.
void LoginController::stopQuotaCheck() {
    // Both jobs stop before the callback runs. In the other order, a check started by the callback
    // would be stopped straight away.
    mQuotaJob.stop();
    mServiceJob.stop();
    endRecalculation();
}

// The details may take a minute to come: they are asked as a job, and the totals are taken in on
// this thread.
void LoginController::askAccountTotals(const OrkaQuotaCheck::Result& check,
                                       std::function<void(bool accepted)> then) {
    // The user name and password are copied when the job is made, so the request does not read the
    // session while it runs.
    mServiceJob.start([this, check, then = std::move(then), user = mMain.currentTessaryUserName(),
                       password = mMain.currentTessaryUserPassword()]() -> AccountServiceJob::Answer {
        const AccountRequests::Reply reply = mRequests.accountDetails(user, password);
        return [this, check, then, reply] { then(accountTotals(check, reply)); };
    });
}

// The account's totals from the account details, with the tool's figures where the details give
// none; false when the details refuse the account.
bool LoginController::accountTotals(const OrkaQuotaCheck::Result& check,
                                    const AccountRequests::Reply& reply) {
    // The fallback figures in megabytes: 3145728 used bytes give 3.0, and a session quota of
    // "10485760" gives 10.0. A missing or unreadable figure becomes 0.0. The total comes from the
    // session, not from the check.
    const double toolUsed = double(check.usedBytes.value_or(0)) / 1048576.0;
    const double toolTotal = megabytes(mMain.session().gNorvaneQuota).value_or(0.0);
    TSXMLParserController parser(reply.body);
    parser.parseXML();
    // The list must be known not to be empty before first() is called on it. Stored totals stay as
    // they are on this path.
    if (reply.failed || reply.body.isEmpty() || parser.iTemArray().isEmpty()) {
        TSLogger::logTessarySession(QStringLiteral("Login failed. Error: Invalid username or password."));
        return false;
    }
    const QVariantMap item = parser.iTemArray().first().toMap();
    const QString state = item.value(QStringLiteral("accstat")).toString();
    const QMap<QString, QString> refusals = {{"C", "Login failed. Error: account has been canceled"},
                                             {"E", "Login failed. Error: account has expired"},
                                             {"M", "Your account is under maintenance."}};
    if (item.value(QStringLiteral("message")).toString() == QLatin1String("FAILURE") ||
        refusals.contains(state)) {
        if (refusals.contains(state))
            TSLogger::logTessarySession(refusals.value(state));
        // A refused account still gets the fallback figures, but a total of 0 means there is none,
        // and storing it would overwrite an earlier total.
        if (toolTotal != 0)
            updateTotalQuota(toolTotal, toolUsed);
        return false;
    }
    // Other account types are accepted without any change to the stored totals.
    if (item.value(QStringLiteral("acctype")).toString() != QLatin1String("TSSYNC"))
        return true;
    const std::optional<double> used = megabytes(item.value(QStringLiteral("quota_used")).toString());
    const std::optional<double> total = megabytes(item.value(QStringLiteral("quota")).toString());
    if (!used || !total)
        TSLogger::logInteractiveTrace(QStringLiteral("The account details give no usable quota figures"));
    // A zero counts as not given. Details with quota "0" and quota_used "2097152", next to a
    // session quota of 10.0, store a total of 10.0 and 2.0 used.
    const double usedMB = used && *used != 0 ? *used : toolUsed;
    const double totalMB = total && *total != 0 ? *total : toolTotal;
    updateTotalQuota(totalMB, usedMB);
    return true;
}

// Both figures are megabytes and are written as text with six decimals, so 10.0 becomes
// "10.000000".
void LoginController::updateTotalQuota(double total, double used) {
    mMain.updateQuotaDetails({{QuotaFile::kTotalQuotaSize, QString::asprintf("%lf", total)},
                              {QuotaFile::kUsedQuotaSize, QString::asprintf("%lf", used)}});
}
