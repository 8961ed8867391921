#pragma once

#include "StunnelConfiguration.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QProcess;

// One client tunnel of a program (the daemon's or the application's): the system's stunnel4,
// found by name, started on a configuration written mode 0600 and removed as soon as the tunnel
// has recorded its pid (it may hold the proxy password), its output sent to the null device so
// that a full pipe never stalls it. Only this tunnel is ever stopped, by its own pid, and only
// while that pid still runs the tunnel program: the other program's tunnel, same user, goes on.
//
// The start is a job: it returns at once and ends with finished(), from the event loop, once the
// tunnel's own process is seen holding its listening socket (or it never will). The configured
// port is taken when nothing listens there; another program, or another user's tunnel, on it
// makes the tunnel listen on a free port the system hands out instead, and port() says which. A
// transfer tool is pointed at port() only: empty, no tunnel of ours listens.
class SslTunnel : public QObject {
    Q_OBJECT
public:
    struct Files {
        // The program's name, looked up on the search path.
        QString programName;
        QString configuration;
        QString pidFile;
    };

    explicit SslTunnel(const Files& files, QObject* parent = nullptr);
    ~SslTunnel() override;
    SslTunnel(const SslTunnel&) = delete;
    SslTunnel& operator=(const SslTunnel&) = delete;

    // Stops a tunnel of this object first; settings.acceptPort is the port asked for. A start
    // that cannot even launch ends before this returns: whenStarted() serves both cases.
    void start(const StunnelConfiguration::Settings& settings);
    bool isStarting() const;
    // Runs the step once the start has ended (at once when none goes on); never after this
    // object or the context is gone.
    void whenStarted(QObject* context, const std::function<void()>& step);
    bool isRunning() const;
    // The port our own tunnel process holds alone right now; empty otherwise.
    QString port() const;
    qint64 pid() const;
    // Why the last start failed.
    QString problem() const;
    void stop();

    // The tunnel an earlier run of the program recorded in the pid file, stopped when that pid
    // still runs the tunnel program; the pid file goes either way.
    static void stopRecorded(const QString& programName, const QString& pidFile);

signals:
    void finished(bool listening);

private:
    void launchOn(quint16 port);
    void checkReady();
    void retryOrFail(const QString& why);
    void endStart(bool listening, const QString& why);
    void stopProcess();
    qint64 recordedPid() const;

    Files mFiles;
    StunnelConfiguration::Settings mSettings;
    std::unique_ptr<QProcess> mTask;
    quint16 mPort = 0;
    int mLaunches = 0;
    bool mStarting = false;
    bool mListening = false;
    QString mProblem;
    QTimer mPoll;
    QElapsedTimer mWaited;
};
