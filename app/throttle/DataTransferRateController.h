#pragma once

#include "OrkaQuotaCheck.h"
#include "RateTestState.h"

#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

class NVCommandExcecuter;
class QThread;

// The bandwidth test of an Orka account: the transfer tool measures the download or upload rate
// on a worker thread, while the window shows its progress; the result, or the alert of a
// failure, reaches the window on the main thread only. Closing the window during a test stops
// the tool, and the stopped test shows nothing.
class DataTransferRateController : public QObject {
    Q_OBJECT
public:
    explicit DataTransferRateController(QObject* parent = nullptr);
    // Stops a test that runs and waits for its worker.
    ~DataTransferRateController() override;

    const RateTestState& state() const { return mState; }
    bool isTestRunning() const { return mRunning; }
    // The menu items: only for an Orka account, and while no test runs.
    bool canStartTest(bool orkaAccount) const { return orkaAccount && !mRunning; }

    void getDownloadTransferRate(const OrkaQuotaCheck::Account& account);
    void getUploadTransferRate(const OrkaQuotaCheck::Account& account);
    void closeWindow();

    static QStringList arguments(const OrkaQuotaCheck::Account& account, const QString& keyFile,
                                 bool download);

signals:
    void stateChanged();
    void alertRequested(const QString& text);

private:
    struct Outcome {
        QString output;
        QString error;
    };

    void start(const OrkaQuotaCheck::Account& account, bool download);
    void finish(const Outcome& outcome, bool download);
    void showResult(const QString& output, bool download);
    void setState(const RateTestState& state);

    RateTestState mState;
    QThread* mWorker = nullptr;
    QMutex mCommandLock;
    std::shared_ptr<NVCommandExcecuter> mCommand;
    std::atomic<bool> mRunning = false;
    std::atomic<bool> isClosed = false;
};
