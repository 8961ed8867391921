#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

class QThread;
class SynchronousWrapper;

// The account's top folder, listed by the account service (the classic folder listing of "/"),
// as a job: start() returns at once, the request runs on a worker thread, and finished() comes
// on the job's thread with the listing's records (each with "filePath"). A failure or a reply
// that is no listing finishes with ok false. The multiple-computer switch-on reads it until the
// remote browser lists folders itself.
class RootListingJob : public QObject {
    Q_OBJECT
public:
    struct Account {
        // The quota server, host and port.
        QString server;
        QString storageUser;
        QString password;
        // The older script answers accounts whose main server begins "www.".
        bool olderScript = false;
    };

    explicit RootListingJob(const Account& account, QObject* parent = nullptr);
    ~RootListingJob() override;

    void start();
    // Ends a request that runs; finished() then says it failed.
    void cancel();

signals:
    void finished(bool ok, const QVariantList& records);

private:
    void deliver(bool ok, const QByteArray& reply);

    Account mAccount;
    std::shared_ptr<SynchronousWrapper> mWrapper;
    QThread* mThread = nullptr;
};
