/*
 * Deletes chosen items of an Orka account with one run of the transfer tool, and turns what the
 * tool printed into a result. The job's start() hands a worker the whole run: the paths are
 * filtered and written to a list file, the tool is run over that list, and resultOf() weighs its
 * output and error text against the paths asked for. The mode given at construction picks the
 * tool's command, the session operation and the wording of a cancel. The list and the saved output
 * outlive the run until the function from keptFilesRemoval() is called.
 */
#include "OrkaDeleteJob.h"

#include "ClearKeyFile.h"
#include "DeleteOutputParser.h"
#include "DeleteOutputSaver.h"
#include "DeleteRunFiles.h"
#include "OrkaQuotaCheck.h"
#include "PrivateFolder.h"
#include "RemoteItemList.h"
#include "RemoteWorkerState.h"

#include <algorithm>

const QString OrkaDeleteJob::kMaintenanceAlert =
    QStringLiteral("Your account is under maintenance. Try later.");
const QString OrkaDeleteJob::kUploadInProgressAlert = QStringLiteral(
    "Unable to delete the selected file(s)/folder(s).\nReason: Schedule backup operation is in "
    "progress for this account. Try later");
const QString OrkaDeleteJob::kFailureAlert =
    QStringLiteral("Unable to delete the selected file(s)/folder(s).");

namespace {

constexpr int kDeleteOperation = 4;
constexpr int kEmptyTrashOperation = 8;
constexpr int kDeleteForeverOperation = 10;
const QString kUploadInProgress = QStringLiteral(
    "Unable to perform the delete operation. Reason: Data upload is in progress for this account. Try later");

// The requested items the reply does not say were deleted, itself or everything named under it.
QStringList unanswered(const QStringList& requested, const QStringList& deleted) {
    QStringList left;
    // The copy in the loop lets trailing slashes go without touching the request: "/docs/" is
    // compared, and reported, as "/docs". The size check keeps a lone "/" from becoming empty.
    for (QString path : requested) {
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        // One deleted path at or under the item answers for it: "/docs/a.txt" answers "/docs". The
        // added slash keeps "/docs2/a.txt" from doing so.
        const bool answered = std::any_of(deleted.cbegin(), deleted.cend(), [&path](const QString& gone) {
            return gone == path || gone.startsWith(path + '/');
        });
        if (!answered)
            left.append(path);
    }
    return left;
}

// Why a reply that gave no error is still no full answer to the run; empty when it is one. Of a
// reply that also names items never asked for, only the asked ones count as deleted.
QString unansweredReason(const QStringList& requested, const DeleteOutputParser::ToolReport& report) {
    // Unasked items are looked at first, so a reply with both faults is explained by these alone.
    if (!report.unasked.isEmpty())
        return "The reply names items that were not asked for: " + report.unasked.join(", ");
    const QStringList left = unanswered(requested, report.deleted);
    return left.isEmpty() ? QString() : "The reply does not say that these were deleted: " + left.join(", ");
}

} // namespace

OrkaDeleteJob::OrkaDeleteJob(const RemoteAccount& account, const QStringList& paths, Mode mode,
                             const QString& userFolder, QObject* parent)
    : AccountChangeJob(account, parent), mPaths(paths), mMode(mode), mUserFolder(userFolder) {
    switch (mode) {
    case Mode::ToTrash:
        mOperationType = QStringLiteral("Delete");
        break;
    case Mode::Forever:
        mOperationType = QStringLiteral("Trash Delete");
        break;
    case Mode::EmptyTrash:
        mOperationType = QStringLiteral("Empty Trash");
        break;
    }
}

int OrkaDeleteJob::sessionOperation(Mode mode) {
    switch (mode) {
    case Mode::ToTrash:
        return kDeleteOperation;
    case Mode::Forever:
        return kDeleteForeverOperation;
    case Mode::EmptyTrash:
        return kEmptyTrashOperation;
    }
    // Reached only by a value outside the three enumerators; the switch has no default.
    return kDeleteOperation;
}

QStringList OrkaDeleteJob::arguments(const RemoteAccount& account, Mode mode, const QString& listPath,
                                     const QString& keyPath) {
    // Forever and EmptyTrash give the tool the same command; what differs is the list of paths,
    // the session operation and the wording.
    QStringList arguments{mode == Mode::ToTrash ? "--delete-items" : "--deletefrom-trash",
                          "--no-relative",
                          "--timeout=900",
                          "--xml-output",
                          account.tool.proxyArgument,
                          "--port=443"};
    if (!keyPath.isEmpty())
        arguments << "--pvt-key=" + keyPath;
    arguments << "--files-from=" + listPath << account.tool.user + "@" + account.tool.server + "::tessary/";
    return arguments;
}

AccountChangeResult OrkaDeleteJob::resultOf(const QStringList& requested, const QByteArray& output,
                                            const QByteArray& errors) {
    AccountChangeResult result;
    const DeleteOutputParser parser(requested);
    const auto sessionLine = [&result](const QString& line) { result.sessionLines.append(line); };
    const DeleteOutputParser::ToolReport report = parser.toolDeletedPaths(output, sessionLine);
    const QString failure = DeleteOutputParser::failureText(errors);
    const QString unansweredBy = failure.isEmpty() ? unansweredReason(requested, report) : QString();
    // Set before any verdict, so a failed run still reports what did go and the controller can
    // take it out of the database. With "/a" and "/b" asked, only "/a" said deleted and no error
    // text, deleted holds "/a" and the run fails, naming "/b".
    result.deleted = report.deleted;
    if (failure.isEmpty() && report.unknownStatuses.isEmpty() && unansweredBy.isEmpty())
        return result;
    result.failed = true;
    // The tool's own error text comes before unknown statuses, and those before an incomplete
    // reply.
    const QString reason = !failure.isEmpty()                  ? failure
                           : !report.unknownStatuses.isEmpty() ? report.unknownStatuses.join('\n')
                                                               : unansweredBy;
    // Only the logged reason is cut to 1000 characters; the checks below search the full error
    // text.
    result.sessionLines.append("Unable to delete the files Reason: " + reason.left(1000));
    if (failure.contains(OrkaQuotaCheck::kMaintenance)) {
        result.alert = kMaintenanceAlert;
        result.sessionLines.append(
            "Error occurred while deleting the files. Reason: Your account is under maintenance.");
        return result;
    }
    result.alert = failure.contains(kUploadInProgress) ? kUploadInProgressAlert : kFailureAlert;
    result.sessionLines.append("Error occurred while deleting the files.");
    return result;
}

void OrkaDeleteJob::start() {
    // The worker gets copies, so the run does not read the job's members from another thread.
    runOnWorker(
        [account = mAccount, paths = mPaths, mode = mMode, folder = mUserFolder](RemoteWorkerState& state) {
            QStringList skipped;
            const QStringList items = RemoteItemList::withThumbnails(
                RemoteItemList::listable(paths, [&skipped](const QString& line) { skipped.append(line); }));
            AccountChangeResult result;
            QString listPath;
            if (!items.isEmpty() && PrivateFolder::ensure(folder))
                listPath = RemoteItemList::write(folder, DeleteRunFiles::kListName, items);
            // With no list the tool is not run. A cancel this early leaves the alert empty, and
            // the controller then words the notice itself.
            if (listPath.isEmpty() || state.cancelled) {
                result.failed = !state.cancelled;
                result.alert = state.cancelled ? QString() : kFailureAlert;
                result.sessionLines = skipped;
                return result;
            }
            const ClearKeyFile key = account.keyFile();
            DeleteOutputSaver saver(DeleteRunFiles(folder).outputPath());
            // The saver is a local while the command belongs to the state, so the delegate has to
            // be cleared before this function returns.
            state.command.setDelegate(&saver);
            state.command.shouldShowprogress(true);
            QString error;
            const QString output = OrkaQuotaCheck::runTool(
                state.command, account.tool, arguments(account, mode, listPath, key.path()), &error);
            state.command.setDelegate(nullptr);
            // Measured against the paths as asked, not the list with thumbnails, so a thumbnail
            // the reply leaves out does not count as unanswered.
            result = resultOf(paths, output.toUtf8(), error.toUtf8());
            result.sessionLines = skipped + result.sessionLines;
            if (state.cancelled) {
                // A stopped run may look failed to resultOf(); the cancel overrides that verdict
                // and its alert but keeps the deleted paths.
                result.failed = false;
                result.alert = mode == Mode::EmptyTrash ? QStringLiteral("'Empty Trash' operation canceled.")
                                                        : QStringLiteral("Delete operation canceled.");
                result.sessionLines.append(result.alert);
            }
            return result;
        });
}

std::function<void()> OrkaDeleteJob::keptFilesRemoval() const {
    // The folder is captured by value, so the function can run without the job.
    return [folder = mUserFolder] { DeleteRunFiles(folder).remove(); };
}
