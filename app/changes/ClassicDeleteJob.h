#pragma once

#include "AccountChangeJob.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

class ServiceRequestJob;

// The classic delete: the chosen paths go to the account's delete script in requests of at most
// 25 (DeleteUrlBuilder), sent one after another, never two at once. The replies' "unlink" lines
// name what the service deleted; only paths the user asked for (or lying under one) count. A
// reply that is no delete reply (an HTML page) or a request that fails ends the chain as a
// failure, keeping what earlier replies deleted. A cancel sends no further request; the answer of
// the one in flight is still read, and what was deleted until then is reported. No request URL, which carries
// the password, is traced.
class ClassicDeleteJob : public AccountChangeJob {
    Q_OBJECT
public:
    static const QString kFailureAlert;

    ClassicDeleteJob(const RemoteAccount& account, const QStringList& paths, QObject* parent = nullptr);
    ~ClassicDeleteJob() override;

    // The items' sizes as the browser knows them (bytes), so that the used quota can be lowered
    // by what was deleted.
    void setSizes(const QHash<QString, qint64>& sizes) { mSizes = sizes; }
    // Folders whose size the account's size script is asked for before the delete, so that the
    // used quota goes down by their content too.
    void setFoldersToMeasure(const QStringList& folders) { mFoldersToMeasure = folders; }
    // The requests of the delete, in order.
    QStringList requestUrls() const { return mUrls; }

    void start() override;
    void cancel() override;

signals:
    // Requests answered so far, of all.
    void progress(int done, int total);

private:
    void sendNext();
    void measureNext();
    void folderMeasured(const QByteArray& reply, bool failed);
    void answered(const QByteArray& reply, bool failed);
    void finish(bool failed, bool cancelled);
    static AccountChangeResult resultOf(const QStringList& paths, const QHash<QString, qint64>& sizes,
                                        const QByteArray& replies);
    static qint64 deletedBytes(QStringList deleted, const QHash<QString, qint64>& sizes);

    QStringList mPaths;
    QHash<QString, qint64> mSizes;
    QStringList mFoldersToMeasure;
    qsizetype mMeasured = 0;
    QStringList mUrls;
    int mDone = 0;
    // From the first request until the chain ends or is cancelled.
    bool mChainRunning = false;
    bool mCancelled = false;
    QByteArray mReplies;
    ServiceRequestJob* mRequest = nullptr;
};
