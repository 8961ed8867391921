#pragma once

#include "AccountRequests.h"
#include "SynchronousWrapper.h"

// The login's requests to the account service, each a synchronous request whose every query
// value is encoded (ServiceQuery): the details and brand A's e-mail lookup over HTTPS, brand B's
// e-mail lookup and the user's creation record over HTTP. A failure leaves a trace line
// without the query, which holds the password.
class ServiceAccountRequests : public AccountRequests {
public:
    explicit ServiceAccountRequests(bool brandA) : mBrandA(brandA) {}

    Reply accountDetails(const QString& user, const QString& password) override;
    Reply emailAccounts(const QString& address) override;
    Reply userStatus(const QString& mainServer, const QString& user) override;

    void stop() override { mWrapper.stop(); }

private:
    Reply send(const QString& url);

    bool mBrandA;
    SynchronousWrapper mWrapper;
};
