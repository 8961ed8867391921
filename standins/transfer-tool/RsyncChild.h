#pragma once

#include <QObject>
#include <QProcess>

// The real rsync client, run as the tool's child with an argument list (no shell). The
// password reaches it only through "RSYNC_PASSWORD" in its own environment, never through
// its arguments; so does a web proxy with its credentials, through "RSYNC_PROXY", which makes
// rsync open its connection to the daemon with an HTTP CONNECT. The child leads its own process group, so
// pausing (SIGSTOP) and resuming (SIGCONT) reach every process of the transfer, and it is killed when the
// tool dies. Every child asks for TCP_NODELAY on its connection.
class RsyncChild : public QObject {
    Q_OBJECT
public:
    explicit RsyncChild(QObject* parent = nullptr);
    ~RsyncChild() override;

    // The rsync client of the machine; empty when none is installed.
    static QString program();

    // rsyncProxy: "RSYNC_PROXY"'s value (ToolProxy::rsyncProxy), empty for a direct connection.
    void start(const QStringList& arguments, const QString& password, const QString& rsyncProxy = QString());
    bool isRunning() const { return mProcess.state() != QProcess::NotRunning; }
    qint64 processId() const { return mProcess.processId(); }

    void pause();
    void resume();
    // SIGTERM (after a SIGCONT, so that a paused child sees it), then SIGKILL when the child
    // has not ended within half a second.
    void stop();

signals:
    void outputArrived(const QByteArray& bytes);
    void errorArrived(const QByteArray& bytes);
    // exitCode is -1 when the child did not exit by itself (a signal, or it never started).
    void ended(int exitCode);

private:
    void signalGroup(int signal);

    QProcess mProcess;
    bool mPaused = false;
};
