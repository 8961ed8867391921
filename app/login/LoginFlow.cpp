/*
 * Checks the typed name and password, turns an e-mail address into an account name, asks the
 * service for the account's details and copies a usable answer into the shared AccountSession.
 * validateUser and continueWithAccount both lead to loginAs, which runs getTessaryDetails;
 * readDetails then sorts the answer into a failure, an Orka account or a classic one. validateUser
 * does not call checkFields, so the caller runs that first. The attempt count, the flags and the
 * server names live in the flow, so a copy that ran a login hands them back through adoptStateOf.
 */
#include "LoginFlow.h"

#include "PathTemplate.h"
#include "ServiceHosts.h"
#include "ServiceQuery.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TSUtility.h"
#include "TSXMLParserController.h"

#include <algorithm>

namespace {

// Compared after a miss has been counted: misses bring the count to 1, 2 and 3, and the loop ends
// at 3, so a freshly prepared window gets three requests.
constexpr int kLastAttempt = 2;
// Has to stay above kLastAttempt, or a login that follows an answered one could repeat its request
// instead of trying once.
constexpr int kAnswered = 4;
// Longer than any account name or address the service gives out.
constexpr qsizetype kLongestUserField = 255;
const QString kLoginFailed = QStringLiteral("Login failed!");
const QString kInvalidLogin = QStringLiteral("Invalid username or password.");
// The session line both for a login that got no answer and for an answer that was refused; only
// the trace tells the two apart.
const QString kNoUsableAnswer = QStringLiteral("Login failed. Error: Invalid username or password.");
const QString kPasswordRefusedLine = QStringLiteral("Login failed. Error: password does not match");
const QString kAddressUnknown = QStringLiteral("Unable to connect to Norvane, make sure that you have an "
                                               "Norvane for Linux account with the email address you "
                                               "have entered. Also, ensure that the same email address that "
                                               "you had used while you had registered/created "
                                               "your account with Norvane for Linux is entered.");

// A field the answer lacks reads as an empty string, so the checks below treat missing and empty
// alike.
QString text(const QVariantMap& item, const char* name) {
    return item.value(QLatin1String(name)).toString();
}

bool hasControlCharacter(const QString& value) {
    return std::any_of(value.cbegin(), value.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The quota as the text of the number it names, in whole units where it has no fraction.
std::optional<QString> quotaText(const QString& quota, double factor) {
    bool number = false;
    const double value = quota.toDouble(&number) * factor;
    // Written as !(value >= 0) so that a NaN is refused along with the negatives. The upper bound
    // keeps out infinity and lies below 2^53 (about 9.007e15), so whole numbers are still exact in
    // a double and the casts to qint64 below are defined.
    if (!number || !(value >= 0) || value > 9.0e15)
        return std::nullopt;
    // With the factor 1024 a quota of "1.5" becomes 1536 and is written as "1536", with no
    // exponent or decimal point.
    if (value == static_cast<double>(static_cast<qint64>(value)))
        return QString::number(static_cast<qint64>(value));
    // Seventeen significant digits are enough for a double to be read back as the same value.
    return QString::number(value, 'g', 17);
}

// An Orka account's key is set ("SET") with its type, or not set yet ("NOTSET"), when the type
// may still be missing. Guessing either from another word would send a private-key account's
// data without its key, or ask a default-key account for a key it has not.
bool isKnownKeyState(const QString& state, const QString& type) {
    const bool knownType = type == QLatin1String("PRIVATE") || type == QLatin1String("DEFAULT");
    // So "SET" with an empty type is refused, while "NOTSET" with an empty type is accepted.
    if (state == QLatin1String("SET"))
        return knownType;
    return state == QLatin1String("NOTSET") && (knownType || type.isEmpty());
}

} // namespace

LoginFlow::LoginFlow(AccountRequests& requests, AccountSession& session, bool brandA,
                     const QString& applicationName)
    : mRequests(requests), mSession(session), mBrandA(brandA), mApplicationName(applicationName) {}

LoginFlow::LoginFlow(const LoginFlow& other, AccountRequests& requests, AccountSession& session)
    : mRequests(requests), mSession(session), mBrandA(other.mBrandA),
      mApplicationName(other.mApplicationName) {
    // The references are bound above because they cannot be changed later; the changing state goes
    // through the same method that later brings it back.
    adoptStateOf(other);
}

// Copies what a login changes in the flow itself, and nothing of the session. A new member that a
// login step changes has to be added here, or it is lost when a copy's login is taken over.
void LoginFlow::adoptStateOf(const LoginFlow& other) {
    mLoginRetryCount = other.mLoginRetryCount;
    emailBasedLoginFlag = other.emailBasedLoginFlag;
    rsyncUserFlag = other.rsyncUserFlag;
    gMainServerName = other.gMainServerName;
    gQuotaServerName = other.gQuotaServerName;
    gServerName = other.gServerName;
}

// The server names and the e-mail flag stay as the last login left them; validateUser and
// continueWithAccount clear that flag themselves.
void LoginFlow::prepareWindow() {
    mLoginRetryCount = 0;
    rsyncUserFlag = false;
}

// The kind stays at its default, Failed. Only the alert text goes through TSLocalizedString; the
// session line is passed on as given.
LoginOutcome LoginFlow::failure(const QString& message, const QString& sessionLine) const {
    LoginOutcome outcome;
    outcome.alertTitle = kLoginFailed;
    outcome.alert = TSLocalizedString(message);
    outcome.buttons = {QStringLiteral("OK")};
    outcome.sessionLine = sessionLine;
    return outcome;
}

// Differs from failure() in its title and in leaving the session line empty, so these refusals ask
// for no entry in the session log.
LoginOutcome LoginFlow::applicationAlert(const QString& message) const {
    LoginOutcome outcome;
    outcome.alertTitle = mApplicationName;
    outcome.alert = TSLocalizedString(message);
    outcome.buttons = {QStringLiteral("OK")};
    return outcome;
}

// An answer the login cannot use is no account: refused like one the service does not know.
LoginOutcome LoginFlow::refused(const QString& problem) const {
    // The reason goes to the trace alone. Callers cut the service's own words with left() before
    // passing them in, so an odd answer cannot flood it.
    TSLogger::logInteractiveTrace("The account details are refused: " + problem);
    return failure(kInvalidLogin, kNoUsableAnswer);
}

std::optional<LoginOutcome> LoginFlow::checkFields(const QString& user, const QString& password) const {
    if (user.isEmpty() || user == QLatin1String(" "))
        return failure(QStringLiteral("Enter your Norvane for Linux Username or email address"), QString());
    if (password.isEmpty())
        return failure(QStringLiteral("Enter the Password"), QString());
    // A name of 255 characters passes and one of 256 is refused. Whether an address is well formed
    // is not judged here; the e-mail logins ask isValidEmailID for that.
    if (user.contains(QLatin1String("@@")) || user == QLatin1String("@") || user.size() > kLongestUserField ||
        hasControlCharacter(user))
        return failure(QStringLiteral("Enter a valid Norvane for Linux Username or email address"),
                       QString());
    return std::nullopt;
}

LoginOutcome LoginFlow::validateUser(const QString& user, const QString& password,
                                     const LoginDetails::Details& lastLogin) {
    TSLogger::logInteractiveTrace(QStringLiteral("Start of validateUser  "));
    // Cleared first so that the flag of an earlier e-mail login cannot outlive it; only an address
    // that resolves to one account sets it again.
    emailBasedLoginFlag = false;
    if (!TSUtility::isEmailID(user))
        return loginAs(user, password, QString());
    LoginOutcome email =
        mBrandA ? emailLoginForNorvane(user, lastLogin) : emailLoginForTessary(user, lastLogin);
    // Classic from the e-mail step means only that the address led to one account name; nobody is
    // logged in yet. A failure or a list of accounts goes back to the window, and the login
    // resumes in continueWithAccount once a name is picked.
    if (email.kind != LoginOutcome::Kind::Classic)
        return email;
    return loginAs(email.userField, password, email.emailID);
}

// The picked name is treated like a typed one: no address is handed on, so the outcome's emailID
// stays empty although the login began with an address.
LoginOutcome LoginFlow::continueWithAccount(const QString& account, const QString& password) {
    emailBasedLoginFlag = false;
    mSession.guserName = account;
    return loginAs(account, password, QString());
}

LoginOutcome LoginFlow::loginAs(const QString& user, const QString& password, const QString& emailID) {
    // Both are set before the request and stay in the session when the login fails.
    mSession.gNorvaneUserName = user;
    mSession.gNorvanePassword = password;
    LoginOutcome outcome = getTessaryDetails(user, password);
    outcome.userField = user;
    // Failures and Orka accounts leave here, so the address and the shortened password below
    // concern classic accounts alone.
    if (outcome.kind != LoginOutcome::Kind::Classic)
        return outcome;
    outcome.emailID = emailID;
    if (!mBrandA)
        mSession.gNorvanePassword = password.left(gMainServerName.startsWith(QLatin1String("www.")) ? 8 : 16);
    return outcome;
}

QString LoginFlow::emailAnswer(const QString& address, const LoginDetails::Details& lastLogin) {
    // The shortcut needs a last login marked as made by address and a non-empty entry for this
    // address; otherwise the service is asked.
    if (lastLogin.values().value(QStringLiteral("isEmailID")).toString() == QLatin1String("YES")) {
        const QString stored = lastLogin.entry(address);
        if (!stored.isEmpty())
            return stored;
    }
    return QString::fromUtf8(mRequests.emailAccounts(address).body);
}

LoginOutcome LoginFlow::emailLoginForNorvane(const QString& address, const LoginDetails::Details& lastLogin) {
    if (!TSUtility::isValidEmailID(address))
        return applicationAlert(QStringLiteral("Enter a valid Norvane for Linux Username or email address"));
    QString answer = emailAnswer(address, lastLogin);
    // Line feeds go before carriage returns, so an answer ending in "\r\n" loses both: the first
    // loop uncovers the "\r" for the second. Spaces are kept for the split.
    while (answer.startsWith('\n') || answer.endsWith('\n'))
        answer = answer.startsWith('\n') ? answer.mid(1) : answer.chopped(1);
    while (answer.startsWith('\r') || answer.endsWith('\r'))
        answer = answer.startsWith('\r') ? answer.mid(1) : answer.chopped(1);
    QStringList names = answer.split(' ');
    // Splitting an empty answer still gives one empty string, so last() is valid. "ann " ends up
    // as one name, and an empty answer as none, which leads to the failure at the end.
    if (names.last().isEmpty())
        names.removeLast();
    // Tested before the names are counted, or its two words would be offered as the accounts "Not"
    // and "found".
    if (answer == QLatin1String("Not found"))
        return applicationAlert(kAddressUnknown);
    if (names.size() > 1) {
        LoginOutcome choose;
        choose.kind = LoginOutcome::Kind::ChooseAccount;
        // Doubled spaces leave empty parts: "ann  bob" splits into three, of which two are
        // offered.
        names.removeAll(QString());
        choose.accounts = names;
        return choose;
    }
    if (names.size() == 1) {
        emailBasedLoginFlag = true;
        mSession.guserName = names.first();
        LoginOutcome resolved;
        resolved.kind = LoginOutcome::Kind::Classic;
        resolved.userField = names.first();
        resolved.emailID = address;
        return resolved;
    }
    return failure(QStringLiteral("Invalid email address or password."), QString());
}

LoginOutcome LoginFlow::emailLoginForTessary(const QString& address, const LoginDetails::Details& lastLogin) {
    if (!TSUtility::isValidEmailID(address))
        return applicationAlert(QStringLiteral("Enter a valid Tessary Username or email address"));
    // Unlike the Norvane answer, this one is not split at spaces: what passes the two tests below
    // is taken whole as the account name.
    const QString answer = emailAnswer(address, lastLogin).trimmed();
    if (answer.isEmpty())
        return applicationAlert(kAddressUnknown);
    // The answer is an error text here rather than a name, and this brand's login offers no list
    // to choose from.
    if (answer.contains(QLatin1String("too many rows")))
        return applicationAlert(
            QStringLiteral("There are multiple accounts associated with this email address. To uniquely "
                           "identify the account "
                           "associated with this email address, enter a specific username to login"));
    emailBasedLoginFlag = true;
    mSession.guserName = answer;
    LoginOutcome resolved;
    resolved.kind = LoginOutcome::Kind::Classic;
    resolved.userField = answer;
    resolved.emailID = address;
    return resolved;
}

// The first login after the window was prepared tries three times; any later one in the same
// window once, since an answer sets the count past the last attempt.
LoginOutcome LoginFlow::getTessaryDetails(const QString& user, const QString& password) {
    do {
        const AccountRequests::Reply reply = mRequests.accountDetails(user, password);
        TSXMLParserController parser(reply.body);
        parser.parseXML();
        // A failed request, an empty body and XML without an item all count as a miss. In a
        // do-while loop, continue jumps to the condition, so the limit is still checked. The test
        // for an empty array also protects the first() call below.
        if (reply.failed || reply.body.isEmpty() || parser.iTemArray().isEmpty()) {
            ++mLoginRetryCount;
            continue;
        }
        // Set whatever the answer says, so a refusal by the service is not retried. The next login
        // in this window starts at 4: a miss makes it 5 and the loop ends after one request.
        mLoginRetryCount = kAnswered;
        return readDetails(parser.iTemArray().first().toMap(), user, password);
    } while (mLoginRetryCount <= kLastAttempt);
    return failure(kInvalidLogin, kNoUsableAnswer);
}

LoginOutcome LoginFlow::readDetails(const QVariantMap& item, const QString& user, const QString& password) {
    // The order matters: a refusal is read first, then the account's status, and only then its
    // type, so a canceled or expired account is reported as such even when its other fields could
    // not be used.
    if (text(item, "message") == QLatin1String("FAILURE")) {
        const QString desc = text(item, "desc");
        if (mBrandA && desc == QLatin1String("windows_user")) {
            LoginOutcome windows = failure(
                QStringLiteral(
                    "This account has been created prior to 11-23-2011. In order to have inter-operable "
                    "account between Windows and Mac, sign up for a new Norvane account."),
                QString("Login failed. Error: '%1' account has been created prior to 11-23-2011. In order to "
                        "have "
                        "inter-operable account between Windows and Mac, sign up for a new Norvane account.")
                    .arg(user));
            // Replaces the OK button. "Sign up" has to come first, because offersSignUp ties the
            // sign-up page to the first button.
            windows.buttons = {QStringLiteral("Sign up"), QStringLiteral("Cancel")};
            windows.offersSignUp = true;
            return windows;
        }
        return failure(desc == QLatin1String("passwords do not match")
                           ? QStringLiteral("Password does not match.")
                           : kInvalidLogin,
                       kPasswordRefusedLine);
    }
    // Only C, E and M stop the login; another value, or none, goes on to the account type.
    const QString state = text(item, "accstat");
    if (state == QLatin1String("C"))
        return failure(
            QStringLiteral("Unable to connect to Norvane for Linux. Reason: account has been canceled"),
            QStringLiteral("Login failed. Error: account has been canceled"));
    if (state == QLatin1String("E"))
        return failure(QStringLiteral("Unable to connect to Norvane for Linux.\nReason: Account has expired"),
                       QStringLiteral("Login failed. Error: account has expired"));
    if (state == QLatin1String("M"))
        return failure(
            QStringLiteral("Unable to connect to Tessary for Linux.\nReason: Your account is under "
                           "maintenance. Try later."),
            QStringLiteral("Your account is under maintenance."));
    const QString type = text(item, "acctype");
    if (type == QLatin1String("TSSYNC"))
        return orkaAccount(item, user, password);
    if (type == QLatin1String("TSWIN") || type == QLatin1String("NORVANE"))
        return classicAccount(item, user, password);
    // An account kind of which nothing is known cannot be logged in to: the session of an
    // earlier account would stand in for it.
    return refused("unknown account kind (" + type.left(80) + ")");
}

LoginOutcome LoginFlow::orkaAccount(const QVariantMap& item, const QString& user, const QString& password) {
    const QString storage = text(item, "orkasrvrip");
    const QString quotaServer = text(item, "orkawebsrvr");
    const QString main = text(item, "jspsrvr");
    // All checks come before the first change made here, so a refused answer leaves the servers,
    // quota and key state of the session untouched.
    if (!ServiceQuery::isHostName(storage) || !ServiceQuery::isHostWithPort(quotaServer) ||
        !ServiceQuery::isHostWithPort(main))
        return refused(QString("servers that are not host names (%1, %2, %3)")
                           .arg(storage.left(80), quotaServer.left(80), main.left(80)));
    // Only tests that the quota is a number; the session receives the service's own text further
    // down.
    if (!quotaText(text(item, "quota"), 1.0))
        return refused("a quota that is not a number");
    if (!PathTemplate::isPlainName(user))
        return refused("a storage user that cannot name a folder");
    const QString keyState = text(item, "cnfgstat");
    const QString keyType = text(item, "enctype");
    if (!isKnownKeyState(keyState, keyType))
        return refused(QString("an unknown key state (%1, %2)").arg(keyState.left(20), keyType.left(20)));
    mSession.mIsOrkaUser = true;
    mSession.mIsOrkaUserError = false;
    mSession.mIsNewUser = true;
    mSession.mIsNewUserError = false;
    rsyncUserFlag = false;
    mSession.guserName = user;
    mSession.gPasswordString = password;
    mSession.gNorvaneQuota = text(item, "quota");
    mSession.mIsKeySet = keyState == QLatin1String("SET");
    mSession.keyType = keyType;
    mSession.isDefaultKeySet = keyType == QLatin1String("DEFAULT");
    mSession.gServerName = storage;
    mSession.gQuotaServerName = quotaServer;
    mSession.gMainServerName = main;
    // An answer without this field leaves the flag alone, as with "sub_account" below.
    if (item.contains(QStringLiteral("plan")))
        mSession.mIsBusinessUser = text(item, "plan") == QLatin1String("Business");
    if (item.contains(QStringLiteral("sub_account")))
        mSession.mIsSubAccount = text(item, "sub_account") == QLatin1String("true");
    LoginOutcome outcome;
    outcome.kind = LoginOutcome::Kind::Orka;
    return outcome;
}

LoginOutcome LoginFlow::classicAccount(const QVariantMap& item, const QString& user,
                                       const QString& password) {
    const bool tswin = text(item, "acctype") == QLatin1String("TSWIN");
    // A TSWIN account stores under the login's own name and password; a NORVANE account brings a
    // separate pair in its answer.
    const QString storageUser = tswin ? user : text(item, "mappeduser");
    const QString storagePassword = tswin ? password : text(item, "mappedpassword");
    const QString main = text(item, "server1");
    const QString storage = text(item, "server2");
    const QString quotaServer = text(item, "server5");
    if (!ServiceQuery::isHostWithPort(main) || !ServiceQuery::isHostName(storage) ||
        !ServiceQuery::isHostWithPort(quotaServer))
        return refused(QString("servers that are not host names (%1, %2, %3)")
                           .arg(main.left(80), storage.left(80), quotaServer.left(80)));
    // A TSWIN quota is multiplied by 1024, so "5" is kept as "5120"; a NORVANE quota keeps its
    // value.
    const std::optional<QString> quota = quotaText(text(item, "quota"), tswin ? 1024.0 : 1.0);
    if (!quota)
        return refused("a quota that is not a number");
    // Tests the name used for storage, which for a NORVANE account is the mapped one and not the
    // typed one.
    if (!PathTemplate::isPlainName(storageUser))
        return refused("a storage user that cannot name a folder");
    mSession.mIsOrkaUser = false;
    mSession.mIsOrkaUserError = false;
    rsyncUserFlag = true;
    mSession.guserName = storageUser;
    mSession.gPasswordString = storagePassword;
    if (!tswin)
        mSession.mIsBusinessUser = text(item, "plan") == QLatin1String("Business");
    mSession.gNorvaneQuota = *quota;
    // The flow keeps its own copies beside the session's: loginAs reads gMainServerName as soon as
    // this returns, and adoptStateOf passes all three on.
    gMainServerName = main;
    gQuotaServerName = mBrandA ? quotaServer : ServiceHosts::webServerFor(quotaServer);
    gServerName = storage;
    mSession.gServerName = storage;
    mSession.gQuotaServerName = gQuotaServerName;
    // Keeps the server as the answer named it, while gQuotaServerName has gone through
    // webServerFor for the other brand.
    mSession.gWebDAVServerName = quotaServer;
    mSession.gMainServerName = gMainServerName;
    LoginOutcome outcome;
    outcome.kind = LoginOutcome::Kind::Classic;
    return outcome;
}
