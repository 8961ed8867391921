#pragma once

#include "SynchronousWrapper.h"

#include <QObject>

#include <functional>
#include <memory>

class QThread;

// One account-service request on a worker thread, for the browser's small jobs and the daemon's
// account requests: start() returns at once and answered() comes once on the owner's thread,
// with the reply and the error. A stop() ends the request and drops its answer; the owner is
// then told nothing.
class ServiceRequestJob : public QObject {
    Q_OBJECT
public:
    explicit ServiceRequestJob(QObject* parent = nullptr);
    ~ServiceRequestJob() override;

    // The credentials a proxy is answered with; without them, those of the proxy settings.
    void setProxyCredentials(const QString& userName, const QString& password);
    void start(const SynchronousWrapper::Request& request);
    void stop();
    bool isRunning() const { return mThread != nullptr; }

signals:
    void answered(const QByteArray& reply, const SynchronousWrapper::Error& error);

private:
    struct Run;
    void deliver(const std::shared_ptr<Run>& run, const QByteArray& reply,
                 const SynchronousWrapper::Error& error);
    void reap();

    std::shared_ptr<Run> mRun;
    QString mProxyUserName;
    QString mProxyPassword;
    QThread* mThread = nullptr;
};
