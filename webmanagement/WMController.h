#pragma once

#include "SystemManger.h"
#include "WMCommandExecuter.h"
#include "WMSleeper.h"
#include "WMUser.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class WMWorker;

// The agent's main thread: every 30 seconds (and once at start) it looks at who sits at the
// console and at the web-management state of the account that logged in last, starts polling
// on the worker thread when the state is "1" or "2", and ends the process (exitRequested(0),
// to be started afresh) when the account or its state changes. A "3" (new credentials) becomes
// "1" first, and the process ends only once that is written. While another user holds the
// console, polling stops and the agent waits for its user's return.
class WMController : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds checkInterval{30000};
        std::function<std::unique_ptr<WMSleeper>()> sleeper = [] { return std::make_unique<WMSleeper>(); };
        WMCommandExecuter::HandlerFactory handlers;
    };

    explicit WMController(QObject* parent = nullptr);
    explicit WMController(Options options, QObject* parent = nullptr);
    ~WMController() override;

    // The user check's timer and a first check at once (the trace log's place is set when the
    // controller is made, so the console tracking's first lines reach it).
    void start();
    // Ends the timer and the worker thread (joined within 2 seconds).
    void stop();
    void CheckCurrentUserState();
    bool isPolling() const { return mWMThread != nullptr; }

signals:
    void exitRequested(int code);

private:
    void InitializeWebManagement();
    void stopPolling();
    void exitForRestart(const QString& reason);
    // Traces why the agent waits once, not at every check while the reason stays.
    void traceWaiting(const QString& reason);

    Options mOptions;
    std::unique_ptr<SystemManger> mSystem;
    std::optional<WMUser> mUserInfo;
    QString mWaitReason;
    QThread* mWMThread = nullptr;
    WMWorker* mWorker = nullptr;
    QTimer mWMStateCheck;
};
