#pragma once

#include "WMConnection.h"
#include "WMSleeper.h"
#include "WMUser.h"
#include "WebManagementState.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>

class ErrorHandler;
class ResourceFilePath;

// Asks the site every 30 seconds, on the worker thread, whether requests wait for this machine:
// "No" keeps it idle, "Yes" goes active and hands the session cookie to the command exchange
// (ChangeInState), any other text is looked up in the error table, which may ask for up to five
// tries of a cycle, 5 seconds apart, and decides the user's entry in the error file. While the
// user has an entry there, no request is sent at all.
class CheckCGIPolling : public QObject {
    Q_OBJECT
public:
    enum State { IDLE = 1, ACTIVE = 2 };
    static constexpr std::chrono::milliseconds kInterval{30000};
    static constexpr std::chrono::milliseconds kPause{5000};
    static constexpr int kTries = 5;

    struct Services {
        const ResourceFilePath& resources;
        const ErrorHandler& errors;
        WMConnection& connection;
        WMSleeper& sleeper;
    };

    CheckCGIPolling(const WMUser& user, const Services& services, QObject* parent = nullptr);

    int PollingState() const { return mWebManagementState; }
    // Idle, a new 30-second timer and one cycle at once.
    void Start();
    void Stop();
    // One check cycle (the timer's action).
    void CheckWebManagementState();
    // 1 for "No" or "Yes", -1 for another text, 0 for no data.
    int ParseCheckResult(const WMConnection::Reply& reply, bool* retry);
    // The value of the first "CGISESSID" cookie the reply's header fields set; empty when none.
    static QByteArray HandleHTTPResponse(const WMConnection::Headers& headers);
    // The user state and message an error number gives; an empty state for none.
    static std::pair<QString, QString> userStateOf(int errorNumber);

signals:
    void ChangeInState(int state, const QByteArray& cookie);

private:
    void ChangePollingState(State state, const QByteArray& cookie);
    bool stopped() const;

    const WMUser mUser;
    Services mServices;
    WebManagementState mFiles;
    QTimer mPollingTimer;
    State mWebManagementState = IDLE;
    int mStopeRunState = 1;
    int mErrorNumber = 0;
};
