#pragma once

#include "UninstallRunner.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QThread;

// A run of the plan as a job: the runner works on a thread of its own, and the window hears of
// it through queued signals, so the window never waits and keeps drawing.
class UninstallJob : public QObject, private UninstallReport {
    Q_OBJECT
public:
    explicit UninstallJob(UninstallRunner& runner, QObject* parent = nullptr);
    // Waits for a run that is still going (a stop asked with SIGTERM ends it between two steps).
    ~UninstallJob() override;

    // Starts a run unless one is going; false when one is.
    bool start(const UninstallPlan& plan);
    bool isRunning() const { return mThread != nullptr; }

signals:
    void progressed();
    // The run is over: completed, or refused with the reason for the user (nothing was done).
    // failedSteps names each step of a completed run that could not do its part, with why.
    void ended(bool completed, const QString& reason, const QStringList& failedSteps);

private:
    void stepDone(const UninstallStep& step, const QString& outcome) override;
    void stepFailed(const UninstallStep& step, const QString& why) override;
    void progress() override;
    void refused(const QString& reason) override;
    void threadFinished();

    UninstallRunner& mRunner;
    UninstallPlan mPlan;
    QThread* mThread = nullptr;
    // Written by the run's thread, read once it has ended.
    QString mRefusal;
    bool mRefused = false;
    QStringList mFailedSteps;
};
