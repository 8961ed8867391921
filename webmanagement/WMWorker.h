#pragma once

#include "CheckCGIPolling.h"
#include "WMCommandManger.h"
#include "WMConnection.h"
#include "WMSleeper.h"
#include "WMUser.h"

#include <QObject>

#include <memory>

// Everything the agent does on its worker thread for one user: the check poller and, when it
// finds requests waiting, the command exchange, after which polling starts afresh. It is made on
// the main thread and moved to the worker thread, where start() runs; requestStop() may be called
// from the main thread and ends a pause or a request at once.
class WMWorker : public QObject {
    Q_OBJECT
public:
    WMWorker(const WMUser& user, std::unique_ptr<WMSleeper> sleeper,
             WMCommandExecuter::HandlerFactory handlers = {});

    void start();
    void requestStop();

private:
    void ChangeInState(int state, const QByteArray& cookie);
    void StartCommand();

    const WMUser mUser;
    std::unique_ptr<WMSleeper> mSleeper;
    WMConnection mConnection;
    CheckCGIPolling::Services mPollingServices;
    WMCommandExecuter::Services mCommandServices;
    CheckCGIPolling* mCheckCGI = nullptr;
    WMCommandManger mCommandManger;
    QByteArray mCookie;
};
