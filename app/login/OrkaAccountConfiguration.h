#pragma once

#include "SynchronousWrapper.h"

#include <QString>

// Asks the storage platform's web server to configure an Orka account with the default key or
// with the user's private key (a form post to "/orka/configureAccount" on the account's quota
// server). Every value of the form is encoded, the user name as well, so that a "&" or "=" in
// any of them cannot add a field. The request waits at most 300 seconds.
class OrkaAccountConfiguration {
public:
    enum class Result {
        // The platform confirmed the configuration.
        Configured,
        // No answer (empty, time-out, transport failure): the user is asked to try again.
        NoAnswer,
        // Some other answer: the window stays open without a message.
        Refused,
    };

    struct Account {
        QString quotaServer;
        QString user;
        QString password;
    };

    // An empty key asks for the default key.
    Result configure(const Account& account, const QString& privateKey);
    // Ends a request that runs (any thread may call).
    void stop() { mWrapper.stop(); }

    // The request's form, every value encoded.
    static QByteArray formBody(const Account& account, const QString& privateKey);

    static const QString kNoAnswerAlert;

private:
    SynchronousWrapper mWrapper;
};
