#pragma once

#include "AccountRequests.h"
#include "AccountServiceJob.h"
#include "AccountSession.h"
#include "LoginFlow.h"
#include "LoginOutcome.h"

#include <QObject>

#include <functional>

// The login's questions to the account service - the e-mail lookup and the account's details,
// with their attempts - as a job: the steps run on a worker thread over a copy of the session
// and of the login's state, so that the login window stays live while a slow service answers
// (its Cancel ends the application, and the job with it). The outcome and the session the steps
// filled come back through finished() on the job's thread; a stopped job delivers nothing, so
// nothing of a cancelled login is kept or written. The requests are the login's own, and nothing
// else asks them while the job runs.
class AccountDetailsJob : public QObject {
    Q_OBJECT
public:
    // What the steps left: taken over by the login once the job has finished.
    struct Result {
        Result(const LoginFlow& flow, AccountRequests& requests, const AccountSession& session)
            : session(session), flow(flow, requests, this->session) {}
        // The flow holds the session by reference: a copy would share the original's.
        Result(const Result&) = delete;
        Result& operator=(const Result&) = delete;
        AccountSession session;
        LoginFlow flow;
        LoginOutcome outcome;
    };
    using Steps = std::function<LoginOutcome(LoginFlow& flow)>;

    explicit AccountDetailsJob(AccountRequests& requests, QObject* parent = nullptr);

    void start(const LoginFlow& flow, const AccountSession& session, Steps steps);
    // Ends the request that runs and waits for the worker; nothing is delivered.
    void stop() { mJob.stop(); }
    bool isRunning() const { return mJob.isRunning(); }

signals:
    void finished(const AccountDetailsJob::Result& result);

private:
    AccountRequests& mRequests;
    AccountServiceJob mJob;
};
