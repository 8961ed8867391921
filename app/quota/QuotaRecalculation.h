#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QThread;
class SynchronousWrapper;

// The recalculation of a classic account's quota: the quota server recalculates the used space
// (and, brand A, the account service gives the total) on a worker, so that no window waits; the
// answers come back to the owner's thread and are stored in the user's details file, which the
// daemon and the monitor read too. A disconnect stops the requests.
class QuotaRecalculation : public QObject {
    Q_OBJECT
public:
    struct Account {
        QString quotaServer;
        QString storageUser;
        QString storagePassword;
        // Brand A's account, for the total; empty for brand B.
        QString accountUser;
        QString accountPassword;
        // The user's details file, where the figures are stored.
        QString detailsPath;
    };

    explicit QuotaRecalculation(QObject* parent = nullptr);
    ~QuotaRecalculation() override;

    bool isScriptRunning() const { return mScriptRunning; }
    // The automatic recalculation: while one is outstanding it only clears the flag. Either way
    // the daemon is asked to recalculate too.
    void recalculateAutomatically(const Account& account);
    // Sends the requests.
    void runScriptForQuotaRecalculation(const Account& account);
    // Brand A's total alone, unless the requests are out already (they ask for it too).
    void requestTotalQuota(const Account& account);
    // A long job holds the recalculation back; the next automatic one sends the requests again.
    void clearScriptRunning() { mScriptRunning = false; }
    // Ends the outstanding requests; their answers are dropped.
    void stop();

signals:
    void daemonRequested(const QString& code);
    // The stored figures changed.
    void quotaUpdated();
    // The quota server could not be reached or refused the recalculation.
    void recalculationFailed();
    void finished();

private:
    void start(const Account& account, bool withRecalculation);
    void store(int generation, const QString& detailsPath, const std::optional<QByteArray>& recalculation,
               const QByteArray& mapping);

    bool mScriptRunning = false;
    // Answers of requests sent before the last stop() are dropped.
    int mGeneration = 0;
    QPointer<QThread> mWorker;
    std::shared_ptr<SynchronousWrapper> mWrapper;
};
