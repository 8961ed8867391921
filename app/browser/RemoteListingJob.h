#pragma once

#include "RemoteAccount.h"
#include "SynchronousWrapper.h"
#include "TreeNode.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <memory>

class QThread;
struct RemoteWorkerState;

// One folder of the account, listed as a job: start() returns at once, the request (classic: the
// listing script over HTTPS; Orka: the tool's listing) and the parse run on a worker thread, and
// finished() comes once on the job's thread. The browser is given the folder's rows and the
// entries' names; a collecting caller the entries, each a map with "filePath" (the name),
// "fileSize", "fileModificationDate" and, for Orka, "Version", and their names. The folder table
// learns which names are folders. Names that cannot be one path component ("", ".", "..", "/" or NUL in them)
// and names outside the listed folder are left out with a trace line. A short, empty or
// unreadable reply is an empty folder; only a failed transport or tool run is a failure. For the
// browser the root's snapshot folders come first, and inside a snapshot the computers' folders.
//
// cancel() stops the request; the job then finishes with Outcome::Cancelled and no entries,
// whatever the worker got.
class RemoteListingJob : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Listed, Cancelled, TransportFailure, KeyFailure, Maintenance, ProtocolMismatch };
    // Who asks. The browser shows the folder. The sync clean-up (the contents of this computer's
    // folder) and the restore of a snapshot (a snapshot root's children) only collect what the
    // folder holds: in the server's order, and a failure is written to the session log as
    // "Couldn't retrieve file/folder", for the caller to carry on without a window.
    enum class Purpose { Browse, Collect };

    struct Result {
        Outcome outcome = Outcome::Listed;
        QString path;
        // Not for the browser, which takes the rows: a hundred thousand dictionaries would cost
        // more than the rest of the listing.
        QVariantList entries;
        // The entries' names in the entries' order.
        QStringList names;
        // The transport's or the tool's error text of a failure.
        QString error;
        // For the browser, the folder's rows made from the entries on the worker (RemoteRows),
        // for the window's thread only to take.
        QList<TreeNode::Ptr> rows;
    };

    // The text of the failure alert of a listing.
    static const QString kRetrieveFailure;

    RemoteListingJob(const RemoteAccount& account, const QString& path, QObject* parent = nullptr,
                     Purpose purpose = Purpose::Browse);
    ~RemoteListingJob() override;

    void start();
    void cancel();
    bool isRunning() const { return mThread != nullptr; }

    // The remote paths of a listing's entries (the folder, "/", the name), in the names' order.
    static QStringList childPaths(const Result& result);

    // The classic listing's form post for the path: the words in the path first, then every
    // value percent-escaped.
    static SynchronousWrapper::Request listingRequest(const RemoteAccount& account, const QString& path);
    // The worker's parts, public for the tests.
    // The reply of the listing script, decoded and parsed for the folder.
    static QVariantList entriesOfReply(const QByteArray& reply, const RemoteAccount& account,
                                       const QString& folder);
    // The Orka tool's listing output for the folder.
    static QVariantList entriesOfToolOutput(const QString& output, const RemoteAccount& account,
                                            const QString& folder);

signals:
    void finished(const RemoteListingJob::Result& result);

private:
    void deliver(Result result);

    RemoteAccount mAccount;
    QString mPath;
    Purpose mPurpose;
    std::shared_ptr<RemoteWorkerState> mState;
    QThread* mThread = nullptr;
    QTimer mStopRepeat;
};
