#pragma once

#include "StunnelConfiguration.h"

#include <QString>

#include <memory>

class QProcess;

// One client tunnel of a program (the daemon's or the application's): the system's stunnel4,
// found by name, started on a configuration written mode 0600 and removed as soon as the tunnel
// has recorded its pid (it may hold the proxy password), its output sent to the null device so
// that a full pipe never stalls it. Only this tunnel is ever stopped, by its own pid, and only
// while that pid still runs the tunnel program: the other program's tunnel, same user, goes on.
class SslTunnel {
public:
    struct Files {
        // The program's name, looked up on the search path.
        QString programName;
        QString configuration;
        QString pidFile;
    };

    explicit SslTunnel(const Files& files);
    ~SslTunnel();
    SslTunnel(const SslTunnel&) = delete;
    SslTunnel& operator=(const SslTunnel&) = delete;

    // True when the tunnel runs (waiting, boundedly, until it has recorded its pid); false, with
    // the reason, otherwise.
    bool start(const StunnelConfiguration::Settings& settings, QString* problem = nullptr);
    bool isRunning() const;
    qint64 pid() const;
    void stop();

    // The tunnel an earlier run of the program recorded in the pid file, stopped when that pid
    // still runs the tunnel program; the pid file goes either way.
    static void stopRecorded(const QString& programName, const QString& pidFile);

private:
    qint64 recordedPid() const;

    Files mFiles;
    std::unique_ptr<QProcess> mTask;
};
