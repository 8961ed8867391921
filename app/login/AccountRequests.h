#pragma once

#include <QByteArray>
#include <QString>

// The account service's answers the login needs. The application sends them through
// ServiceAccountRequests; tests answer them themselves.
class AccountRequests {
public:
    struct Reply {
        QByteArray body;
        // A transport error or a refused reply: the body is empty then.
        bool failed = false;
    };

    virtual ~AccountRequests() = default;
    // The account's details for a user name and password.
    virtual Reply accountDetails(const QString& user, const QString& password) = 0;
    // The account names registered for an e-mail address.
    virtual Reply emailAccounts(const QString& address) = 0;
    // The user's creation record, asked of the account's main server.
    virtual Reply userStatus(const QString& mainServer, const QString& user) = 0;
    // Ends the request that runs, from any thread, so that a login job can be stopped.
    virtual void stop() {}
};
