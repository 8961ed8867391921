#pragma once

#include <QObject>
#include <QTcpServer>

// A service on a loopback port that takes each connection, reads what it is sent and never
// answers: an account service that hangs. It counts the callers still waiting on it, so that a
// test can tell whether a caller's request is still under way. Needs the event loop.
class HangingService : public QObject {
    Q_OBJECT
public:
    explicit HangingService(QObject* parent = nullptr);
    // 0 when no port could be had.
    quint16 port() const { return mServer.serverPort(); }
    // Connections taken so far, and those whose caller has not given up yet.
    int callers() const { return mCallers; }
    int waitingCallers() const { return mWaiting; }

private:
    void take();

    QTcpServer mServer;
    int mCallers = 0;
    int mWaiting = 0;
};
