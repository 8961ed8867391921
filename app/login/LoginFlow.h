#pragma once

#include "AccountRequests.h"
#include "AccountSession.h"
#include "LoginDetails.h"
#include "LoginOutcome.h"

#include <QVariantMap>

#include <optional>

// The login's decisions without a window: the checks of the typed fields, the e-mail logins of
// both brands, the account-details request with its attempts and the reading of its answer into
// the session. Each step answers a LoginOutcome that the window shows; the controller does what
// follows a successful login (files, tunnel, main window).
class LoginFlow {
public:
    LoginFlow(AccountRequests& requests, AccountSession& session, bool brandA,
              const QString& applicationName);
    // The flow as it stands, over other requests and another session: a login job's copy.
    LoginFlow(const LoginFlow& other, AccountRequests& requests, AccountSession& session);
    // Takes over where a copy's steps left the login (its attempts, flags and servers).
    void adoptStateOf(const LoginFlow& other);

    // The window was prepared: the first login after it gets three attempts again.
    void prepareWindow();
    int loginRetryCount() const { return mLoginRetryCount; }
    bool emailBasedLogin() const { return emailBasedLoginFlag; }
    bool rsyncUser() const { return rsyncUserFlag; }
    QString mainServerName() const { return gMainServerName; }
    QString serverName() const { return gServerName; }
    QString quotaServerName() const { return gQuotaServerName; }

    // The checks of the login button; an outcome only when a field is refused.
    std::optional<LoginOutcome> checkFields(const QString& user, const QString& password) const;
    // The whole login with the typed fields; the last login's details serve the e-mail shortcut.
    LoginOutcome validateUser(const QString& user, const QString& password,
                              const LoginDetails::Details& lastLogin);
    // The login goes on with the account the user picked from an address's list.
    LoginOutcome continueWithAccount(const QString& account, const QString& password);

    // The account-details request and the reading of its answer.
    LoginOutcome getTessaryDetails(const QString& user, const QString& password);

private:
    LoginOutcome emailLoginForNorvane(const QString& address, const LoginDetails::Details& lastLogin);
    LoginOutcome emailLoginForTessary(const QString& address, const LoginDetails::Details& lastLogin);
    QString emailAnswer(const QString& address, const LoginDetails::Details& lastLogin);
    LoginOutcome loginAs(const QString& user, const QString& password, const QString& emailID);
    LoginOutcome readDetails(const QVariantMap& item, const QString& user, const QString& password);
    LoginOutcome failure(const QString& message, const QString& sessionLine) const;
    LoginOutcome refused(const QString& problem) const;
    LoginOutcome applicationAlert(const QString& message) const;
    LoginOutcome orkaAccount(const QVariantMap& item, const QString& user, const QString& password);
    LoginOutcome classicAccount(const QVariantMap& item, const QString& user, const QString& password);

    AccountRequests& mRequests;
    AccountSession& mSession;
    bool mBrandA;
    QString mApplicationName;
    int mLoginRetryCount = 0;
    bool emailBasedLoginFlag = false;
    bool rsyncUserFlag = false;
    QString gMainServerName;
    QString gQuotaServerName;
    QString gServerName;
};
