#pragma once

#include <QProcess>
#include <QString>

// A real HTTP proxy for tests: Debian's tinyproxy in the foreground on a free loopback port,
// asking for the given user and password (BasicAuth). Its configuration and log live in a
// folder the test owns; the credentials are in the configuration file (mode 0600), never on
// tinyproxy's command line. The destructor stops it.
class ProxyServer {
public:
    ProxyServer(const QString& folder, const QString& userName, const QString& password);
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    // Before start(): the only ports a CONNECT may reach; the proxy refuses the others. Without
    // this, every port.
    void setConnectPorts(const QList<quint16>& ports);
    // Starts tinyproxy and waits until it accepts connections; false with the reason otherwise.
    bool start(QString* error = nullptr);
    void stop();

    quint16 port() const;
    qint64 processId() const;
    QStringList arguments() const;
    QString logPath() const;

private:
    QString mFolder;
    QString mUserName;
    QString mPassword;
    quint16 mPort = 0;
    QList<quint16> mConnectPorts;
    QProcess mProcess;
};
