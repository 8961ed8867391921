/*
 * Alternates between two phases on the worker thread: polling until the check reports ACTIVE, then
 * one command exchange with the cookie that came with that state. A single-shot timer links the
 * phases, and polling resumes when the exchange returns. The sleeper's interrupted flag is tested
 * around the exchange, so a stop request ends the cycle.
 */
#include "WMWorker.h"

#include "ErrorHandler.h"
#include "ResourceFilePath.h"

#include <QTimer>

// Both service sets use mConnection and *mSleeper, so those two members must stay declared before
// them in the class.
WMWorker::WMWorker(const WMUser& user, std::unique_ptr<WMSleeper> sleeper,
                   WMCommandExecuter::HandlerFactory handlers)
    : mUser(user), mSleeper(std::move(sleeper)), mPollingServices{ResourceFilePath::SharedResourceFilePath(),
                                                                  ErrorHandler::SharedErrorHandler(),
                                                                  mConnection, *mSleeper},
      mCommandServices{ResourceFilePath::SharedResourceFilePath(), ErrorHandler::SharedErrorHandler(),
                       mConnection, *mSleeper, std::move(handlers)},
      mCommandManger(user, mCommandServices) {}

void WMWorker::start() {
    // Created here and not in the constructor, so that the poller belongs to the thread that runs
    // start().
    mCheckCGI = new CheckCGIPolling(mUser, mPollingServices, this);
    connect(mCheckCGI, &CheckCGIPolling::ChangeInState, this, &WMWorker::ChangeInState);
    mCheckCGI->Start();
}

void WMWorker::requestStop() {
    // The flag is raised before the connection is stopped, so code returning from an ended request
    // already finds the sleeper interrupted.
    mSleeper->interrupt();
    mConnection.stop();
}

// The exchange starts from the event loop, after the running check cycle has ended.
void WMWorker::ChangeInState(int state, const QByteArray& cookie) {
    if (state != CheckCGIPolling::ACTIVE)
        return;
    mCookie = cookie;
    QTimer::singleShot(100, this, &WMWorker::StartCommand);
    mCheckCGI->Stop();
}

void WMWorker::StartCommand() {
    // A stop may have come in the 100 ms between the timer's start and this call.
    if (mSleeper->isInterrupted())
        return;
    mCommandManger.CommandPoll(mCookie);
    mCookie.clear();
    if (!mSleeper->isInterrupted())
        mCheckCGI->Start();
}
