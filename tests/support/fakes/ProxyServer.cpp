/*
 * Writes a tinyproxy configuration into the given folder, runs the program on it and stops it
 * again. start() draws a free port, writes the file, launches the process and then polls the port
 * until a connection succeeds, the process ends or time runs out. Ports for CONNECT are read only
 * while the file is written, so they must be set before start().
 */
#include "ProxyServer.h"

#include "TestTime.h"

#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    // The probe stops listening when it goes out of scope, which leaves the port for tinyproxy to
    // bind.
    return probe.serverPort();
}

bool acceptsConnections(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

ProxyServer::ProxyServer(const QString& folder, const QString& userName, const QString& password)
    : mFolder(folder), mUserName(userName), mPassword(password) {}

ProxyServer::~ProxyServer() {
    stop();
}

bool ProxyServer::start(QString* error) {
    // Stores the reason when the caller wants one and returns false, so a failing step can return
    // it directly.
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QString program = QStandardPaths::findExecutable("tinyproxy");
    if (program.isEmpty())
        return fail("tinyproxy is not installed");
    mPort = freeLoopbackPort();
    if (mPort == 0)
        return fail("no free loopback port");

    const QString configurationPath = mFolder + "/tinyproxy.conf";
    QFile configuration(configurationPath);
    if (!configuration.open(QIODevice::WriteOnly))
        return fail("cannot write " + configurationPath);
    // The mode is narrowed before the password is written, so the file never holds it with wider
    // permissions.
    configuration.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // The last three values go in by one arg() call: a password containing "%1" is then kept as it
    // is, not taken for a place to fill.
    const QString text = QStringLiteral("Port %1\n"
                                        "Listen 127.0.0.1\n"
                                        "Timeout 30\n"
                                        "MaxClients 20\n"
                                        "Allow 127.0.0.1\n"
                                        "LogLevel Info\n"
                                        "LogFile \"%2\"\n"
                                        "BasicAuth %3 %4\n")
                             .arg(mPort)
                             .arg(logPath(), mUserName, mPassword);
    configuration.write(text.toUtf8());
    for (const quint16 port : mConnectPorts)
        configuration.write("ConnectPort " + QByteArray::number(port) + "\n");
    configuration.close();

    mProcess.setProcessChannelMode(QProcess::MergedChannels);
    mProcess.start(program, arguments());
    if (!mProcess.waitForStarted(5000))
        return fail("tinyproxy did not start: " + mProcess.errorString());
    bool ended = false;
    const bool ready = QTest::qWaitFor(
        [&] {
            // Checking for an exit first ends the wait at once when tinyproxy gives up, and its
            // merged output becomes the reason.
            ended = mProcess.state() != QProcess::Running;
            return ended || acceptsConnections(mPort);
        },
        TestTime::scaled(10000));
    if (ended)
        return fail("tinyproxy ended: " + QString::fromUtf8(mProcess.readAll()));
    return ready || fail("tinyproxy does not accept connections");
}

void ProxyServer::setConnectPorts(const QList<quint16>& ports) {
    mConnectPorts = ports;
}

void ProxyServer::stop() {
    if (mProcess.state() == QProcess::NotRunning)
        return;
    mProcess.terminate();
    if (!mProcess.waitForFinished(3000)) {
        mProcess.kill();
        mProcess.waitForFinished(3000);
    }
}

quint16 ProxyServer::port() const {
    return mPort;
}

qint64 ProxyServer::processId() const {
    return mProcess.processId();
}

QStringList ProxyServer::arguments() const {
    // With -d tinyproxy stays in the foreground, so mProcess remains the proxy itself for
    // processId() and stop().
    return {"-d", "-c", mFolder + "/tinyproxy.conf"};
}

QString ProxyServer::logPath() const {
    return mFolder + "/tinyproxy.log";
}
