#pragma once

#include <QObject>
#include <QTcpServer>

// Another local program on a port of the loopback: a plain TCP relay that carries whatever it is
// sent to a target port of the loopback, in clear, and counts what it heard. A transfer tool
// pointed at it would complete its run, its data read on the way. Needs the event loop.
class PlainRelay : public QObject {
    Q_OBJECT
public:
    explicit PlainRelay(quint16 targetPort, QObject* parent = nullptr);
    // False when the port is taken.
    bool listen(quint16 port);
    int connections() const { return mConnections; }
    qint64 bytesHeard() const { return mBytesHeard; }

private:
    void relay();

    QTcpServer mServer;
    quint16 mTargetPort;
    int mConnections = 0;
    qint64 mBytesHeard = 0;
};
