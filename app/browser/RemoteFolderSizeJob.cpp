/*
 * Finds the size of one remote folder and words the alert that reports it. start() picks the
 * source on a worker: the local database if one is set and the path is no snapshot, otherwise the
 * Orka tool or the classic size script. All three fill the same Result, in which negative
 * kilobytes stand for a failure. deliver() then turns it into text on the job's thread and emits
 * finished().
 */
#include "RemoteFolderSizeJob.h"

#include "ClearKeyFile.h"
#include "FolderSizeData.h"
#include "RemotePaths.h"
#include "RemoteWorkerState.h"
#include "ServiceQuery.h"
#include "TSLogger.h"
#include "TSSYNCParser.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

const QString RemoteFolderSizeJob::kMaintenanceAlert =
    QStringLiteral("Your account is under maintenance. Try later.");
const QString RemoteFolderSizeJob::kFailureAlert =
    QStringLiteral("Unable to retrieve the file size at this moment. Try again later. ");

namespace {

constexpr int kSizeOption = 6;
constexpr double kBytesPerKilobyte = 1024.0;

RemoteFolderSizeJob::Result classicSize(const RemoteAccount& account, const QString& path,
                                        RemoteWorkerState& state) {
    SynchronousWrapper::Error error;
    const QByteArray reply =
        state.wrapper.sendSynchronousRequest(RemoteFolderSizeJob::classicSizeRequest(account, path), &error);
    RemoteFolderSizeJob::Result result;
    // A failed request and an unreadable reply both become -1, so deliver() gives the same alert
    // for them.
    result.kilobytes = error.isNull() ? RemoteFolderSizeJob::kilobytesOfReply(QString::fromUtf8(reply)) : -1;
    return result;
}

RemoteFolderSizeJob::Result orkaSize(const RemoteAccount& account, const QString& path,
                                     RemoteWorkerState& state) {
    // The arguments carry only the file's path, so this object has to stay in scope until the tool
    // has run.
    const ClearKeyFile key = account.keyFile();
    QStringList arguments{"-v",           "--get-size", "--timeout=900", account.tool.proxyArgument,
                          "--xml-output", "--port=443"};
    if (account.tool.privateKey)
        arguments << "--pvt-key=" + key.path();
    arguments << account.tool.user + "@" + account.tool.server + "::tessary" + path;
    QString error;
    const QString output = OrkaQuotaCheck::runTool(state.command, account.tool, arguments, &error);
    RemoteFolderSizeJob::Result result;
    // Any error text makes the run a failure, even if output came with it. The value -2 keeps
    // maintenance apart from other failures for deliver().
    if (!error.isEmpty()) {
        TSLogger::logInteractiveTrace("Unable to fetch folder size. Reason: " + error.left(1000).trimmed());
        result.kilobytes = error.contains(OrkaQuotaCheck::kMaintenance) ? -2 : -1;
        return result;
    }
    QString size;
    QString count;
    // One record serves all lines, and size and count may come on different ones. Null fields are
    // passed over, and a later value replaces an earlier one.
    FolderSizeData record;
    for (const QString& line : output.split('\n')) {
        if (TSSYNCParser::ParseLineStr(line, record, kSizeOption) != 0)
            continue;
        if (!record.folderSize().isNull())
            size = record.folderSize();
        if (!record.totalFilesCount().isNull())
            count = record.totalFilesCount();
    }
    // The tool's bytes become kilobytes, so "2048" gives 2.0. Output that names no size or count
    // gives 0 and "0", not a failure.
    result.kilobytes = (size.isEmpty() ? 0.0 : size.toDouble()) / kBytesPerKilobyte;
    result.filesCount = count.isEmpty() ? QStringLiteral("0") : count;
    return result;
}

// The database counts the files it holds under the folder; -1 when it cannot be read.
RemoteFolderSizeJob::Result databaseSize(const LocalFileList& database, const QString& path) {
    RemoteFolderSizeJob::Result result;
    qint64 count = 0;
    result.kilobytes = database.folderSizeKilobytes(path, &count);
    result.filesCount = QString::number(count);
    result.fromDatabase = true;
    return result;
}

} // namespace

SynchronousWrapper::Request RemoteFolderSizeJob::classicSizeRequest(const RemoteAccount& account,
                                                                    const QString& path) {
    const QString script = account.olderScripts ? QStringLiteral("/cgi-bin/compute_size.cgi")
                                                : QStringLiteral("/cgi-bin/compute_size_long.cgi");
    SynchronousWrapper::Request request;
    request.url = QUrl(ServiceQuery::url(
        "https", account.webDavServer, script,
        {{"user", account.storageUser},
         {"pass", account.storagePassword},
         {"path", RemotePaths::requestPath(path, account.accountUser, account.storageUser)}}));
    return request;
}

RemoteFolderSizeJob::RemoteFolderSizeJob(const RemoteAccount& account, const Folder& folder, QObject* parent)
    : QObject(parent), mAccount(account), mFolder(folder) {}

RemoteFolderSizeJob::~RemoteFolderSizeJob() {
    cancel();
}

double RemoteFolderSizeJob::kilobytesOfReply(const QString& reply) {
    // The number must be followed by a blank and something more: "2048 KB" gives 2048, while
    // "2048" alone gives -1. Line breaks around the number are removed, and text or a negative
    // number also gives -1.
    const QStringList parts = reply.split(' ');
    if (parts.size() < 2)
        return -1;
    bool numeric = false;
    const double kilobytes = QString(parts.at(0)).remove('\n').toDouble(&numeric);
    return numeric && kilobytes >= 0 ? kilobytes : -1;
}

QString RemoteFolderSizeJob::shownName(const QString& path, const RemoteAccount& account,
                                       const Folder& folder) {
    // Percent signs are dropped, so the result is for display and may no longer be the folder's
    // real path.
    QString name = QString(path).remove(QChar('%'));
    if (!folder.showMachineName)
        name = RemotePaths::removeMachineNameInFilePath(name);
    // Replacing an empty string would insert the account user between all the characters, hence
    // the test. Every occurrence in the path is replaced, not just the first.
    if (folder.brandA && !account.storageUser.isEmpty())
        name.replace(account.storageUser, account.accountUser);
    return name;
}

bool RemoteFolderSizeJob::isSnapshotPath(const QString& path) {
    return path.startsWith(QLatin1String("/BackUp_nightly."));
}

void RemoteFolderSizeJob::start() {
    // A snapshot path such as "/BackUp_nightly.2/Users" is measured on the server even when a
    // database is set.
    std::optional<LocalFileList> database = isSnapshotPath(mFolder.path) ? std::nullopt : mDatabase;
    // Account, path and database are captured as copies, so the worker does not read the job's
    // members while it runs.
    mWorker.start([this, account = mAccount, path = mFolder.path,
                   database](const std::shared_ptr<RemoteWorkerState>& state) {
        Result result = database         ? databaseSize(*database, path)
                        : account.isOrka ? orkaSize(account, path, *state)
                                         : classicSize(account, path, *state);
        // A cancelled run posts nothing, so no finished() comes for it; a caller must not wait for
        // one after cancel().
        if (!state->cancelled)
            QMetaObject::invokeMethod(
                this, [this, state, result] { deliver(state, result); }, Qt::QueuedConnection);
    });
}

void RemoteFolderSizeJob::deliver(const std::shared_ptr<RemoteWorkerState>& state, Result result) {
    // A result may already be queued when its run is stopped or replaced, which the worker's own
    // check cannot catch. It is dropped here without a signal.
    if (!mWorker.isCurrent(state))
        return;
    mWorker.reap();
    const QString name = shownName(mFolder.path, mAccount, mFolder);
    // This test has to come before the one for values below zero, which would take -2 for an
    // ordinary failure.
    if (result.kilobytes == -2) {
        result.alert = kMaintenanceAlert;
    } else if (result.kilobytes < 0) {
        result.alert = kFailureAlert;
    } else if (result.fromDatabase) {
        result.failed = false;
        // The size goes back to bytes for the formatter, so 2 kilobytes are passed as 2048. The
        // arg() call fills all places at once, so text in the name cannot be taken for a later
        // placeholder.
        result.alert =
            QString("Size of folder '%1'  is %2.\nContains : %3  file(s)")
                .arg(name, TSUtility::formatedFileSizeAsString(result.kilobytes * kBytesPerKilobyte),
                     result.filesCount);
    } else if (mAccount.isOrka) {
        result.failed = false;
        result.alert =
            QString("Size of folder '%1'  is %2\nContains: %3 files")
                .arg(name, TSUtility::formatedFileSizeAsString(result.kilobytes * kBytesPerKilobyte),
                     tessaryExtension::numberFormat(result.filesCount));
    } else {
        result.failed = false;
        result.alert =
            QString("Size of folder '%1'  is %2.")
                .arg(name, TSUtility::formatedFileSizeAsString(result.kilobytes * kBytesPerKilobyte));
    }
    emit finished(result);
}

void RemoteFolderSizeJob::cancel() {
    mWorker.stop();
}
