/*
 * Decides at each timer tick whether web management should poll. A check refreshes the console
 * state, reads the account name and its state word, and then starts a worker thread, leaves things
 * as they are, or stops everything and emits exitRequested. mUserInfo outlives a stopped worker,
 * which lets a later check tell a first start, a resumed one and a changed account apart.
 * mWMThread and mWorker are set and cleared together.
 */
#include "WMController.h"

#include "ErrorHandler.h"
#include "LogWritter.h"
#include "LoginDetails.h"
#include "ResourceFilePath.h"
#include "WMWorker.h"
#include "WebManagementState.h"

#include <QThread>

namespace {

constexpr unsigned long kJoinMilliseconds = 2000;

void trace(const QString& message) {
    LogWritter::SharedLogWritter().WriteLogMessage(message, true);
}

const ResourceFilePath& resources() {
    return ResourceFilePath::SharedResourceFilePath();
}

} // namespace

WMController::WMController(QObject* parent) : WMController(Options(), parent) {}

WMController::WMController(Options options, QObject* parent) : QObject(parent), mOptions(std::move(options)) {
    LogWritter::SharedLogWritter().SetLogFileLocation(resources().LogFile());
    trace("WMController::init");
    mSystem = std::make_unique<SystemManger>(resources().AppRootPath());
    mWMStateCheck.setInterval(mOptions.checkInterval);
    connect(&mWMStateCheck, &QTimer::timeout, this, &WMController::CheckCurrentUserState);
}

WMController::~WMController() {
    stop();
}

void WMController::start() {
    if (ErrorHandler::SharedErrorHandler().entryCount() == 0)
        trace("The error table could not be read");
    mWMStateCheck.start();
    CheckCurrentUserState();
}

void WMController::stop() {
    mWMStateCheck.stop();
    stopPolling();
}

void WMController::CheckCurrentUserState() {
    mSystem->ManageUserConsol();
    if (mSystem->isAnotherUserAtConsole()) {
        if (isPolling()) {
            trace("Another user is at the console: polling waits for " + mSystem->RecentlyLoggedInUser());
            stopPolling();
        }
        // mUserInfo is kept here, so polling can resume without a restart once the console is free
        // again.
        return;
    }
    const QString userInfoFile = resources().UserInfoFile(mSystem->RecentLogedInHomeDirectory());
    const QString currentUserName = LoginDetails(userInfoFile).read().norvaneUsername();
    const WebManagementState files(resources().WebManagementConfFile(),
                                   resources().WebManagementConfFileTemp());
    // An empty account name gives an empty state, which ends in the last branch below: a restart
    // if an account was loaded, otherwise more waiting.
    const QString wmState = currentUserName.isEmpty() ? QString() : files.state(currentUserName);
    if (currentUserName.isEmpty())
        traceWaiting("No account in the login details " + userInfoFile + ": web management waits");
    else if (wmState.isEmpty())
        traceWaiting("Web management is not on for " + currentUserName + " in " +
                     resources().WebManagementConfFile() + ": it waits");
    else
        traceWaiting(QString());
    if (wmState == WebManagementState::kOn || wmState == WebManagementState::kCredentialsChanged) {
        if (!mUserInfo) {
            trace("Start Pooling");
            InitializeWebManagement();
        } else if (mUserInfo->UserName() != currentUserName) {
            exitForRestart(
                "Exit In Else if(mUserInfo && ![[mUserInfo UserName] isEqualToString:currentUserName])");
        } else if (!isPolling()) {
            // The account is known but its thread was ended by stopPolling; the user details are
            // read again before polling resumes.
            InitializeWebManagement();
        }
    } else if (wmState == WebManagementState::kCredentialsToReread) {
        QString error;
        if (files.takeCredentialsToReread(currentUserName, &error))
            exitForRestart("Relaunching web managemenet to read freash user details.");
        else
            trace("The web management state could not be written, tried again at the next check: " + error);
    } else if (mUserInfo) {
        exitForRestart("Exit In Else (wmState && [wmState isEqualToString:@\"1\"])");
    }
}

void WMController::InitializeWebManagement() {
    // Cleared first, so that a failed load leaves no account and the next check tries again as a
    // first start.
    mUserInfo.reset();
    const std::optional<WMUser> user =
        WMUser::LoadUserInfo(resources().UserInfoFile(mSystem->RecentLogedInHomeDirectory()));
    if (!user)
        return;
    mUserInfo.emplace(*user);
    mWMThread = new QThread(this);
    mWorker = new WMWorker(*mUserInfo, mOptions.sleeper(), mOptions.handlers);
    // The worker is made without a parent because Qt does not move an object that has one. Its
    // start slot then runs on the new thread.
    mWorker->moveToThread(mWMThread);
    connect(mWMThread, &QThread::started, mWorker, &WMWorker::start);
    connect(mWMThread, &QThread::finished, mWorker, &QObject::deleteLater);
    mWMThread->start();
}

void WMController::stopPolling() {
    if (!mWMThread)
        return;
    // quit only ends the thread's event loop, which a running slot holds up, so the worker is told
    // to stop first.
    mWorker->requestStop();
    mWMThread->quit();
    // The time limit only decides when the delay is logged. The second wait has no limit, because
    // destroying a running QThread aborts the program.
    if (!mWMThread->wait(kJoinMilliseconds)) {
        trace("The worker thread did not end in time");
        mWMThread->wait();
    }
    delete mWMThread;
    mWMThread = nullptr;
    mWorker = nullptr;
}

// The timer and the worker are stopped before the signal, so receivers find no polling under way.
void WMController::exitForRestart(const QString& reason) {
    trace(reason);
    stop();
    emit exitRequested(0);
}

// An empty reason is not logged but is remembered, so the same reason is logged again if it comes
// back later.
void WMController::traceWaiting(const QString& reason) {
    if (reason == mWaitReason)
        return;
    mWaitReason = reason;
    if (!reason.isEmpty())
        trace(reason);
}
