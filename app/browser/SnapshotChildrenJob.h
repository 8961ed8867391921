#pragma once

#include "RemoteAccount.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

class RemoteListingJob;

// The names inside the snapshot roots of a restore set, listed from the server before the
// restore starts, since the server restores a snapshot from its children only. Each root is
// listed in turn by a listing job, whose request runs on its worker thread, so the window's
// thread never waits for the server. start() returns at once and finished() comes once, also for
// no roots; a root whose listing failed gives no names and is named in the result.
class SnapshotChildrenJob : public QObject {
    Q_OBJECT
public:
    struct Result {
        // The names each root holds, by root.
        QMap<QString, QStringList> listedNames;
        QStringList notListed;
        bool cancelled = false;
    };

    SnapshotChildrenJob(const RemoteAccount& account, const QStringList& roots, QObject* parent = nullptr);
    ~SnapshotChildrenJob() override;

    void start();
    void cancel();

signals:
    void finished(const SnapshotChildrenJob::Result& result);

private:
    void listNext();

    RemoteAccount mAccount;
    QStringList mPending;
    Result mResult;
    QPointer<RemoteListingJob> mListing;
    bool mFinished = false;
};
