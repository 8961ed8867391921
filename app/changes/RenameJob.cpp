/*
 * Renames an item on the account with the Orka tool and turns what the tool says into the result
 * the caller shows and logs. start() hands the base class a lambda for the worker that holds its
 * own copies of the account and the request; it runs the tool through runRename and lets resultOf
 * judge the answer. Only after the item's own rename succeeded are the thumbnails tried, and
 * nothing they report reaches the result.
 */
#include "RenameJob.h"

#include "ClearKeyFile.h"
#include "OrkaQuotaCheck.h"
#include "RemoteItemList.h"
#include "RemoteWorkerState.h"

const QString RenameJob::kMaintenanceAlert = QStringLiteral("Your account is under maintenance. Try later.");
const QString RenameJob::kUploadInProgressAlert =
    QStringLiteral("Data upload is in progress for this account. Try later.");
const QString RenameJob::kFailureAlert =
    QStringLiteral("Unable to rename the selected file/folder. Try again.");

namespace {

// Matched as case-sensitive parts of the tool's text, so they must keep the tool's spelling.
const QString kExists = QStringLiteral("new path already exists");
const QString kUploadInProgress = QStringLiteral("Data upload is in progress");

QString runRename(const RemoteAccount& account, RemoteWorkerState& state, const QString& oldPath,
                  const QString& newPath, QString* error) {
    // Held in a local until runTool has returned, because the arguments carry only the key file's
    // path.
    const ClearKeyFile key = account.keyFile();
    return OrkaQuotaCheck::runTool(state.command, account.tool,
                                   RenameJob::arguments(account, oldPath, newPath, key.path()), error);
}

} // namespace

RenameJob::RenameJob(const RemoteAccount& account, const RenameRequest& request, QObject* parent)
    : AccountChangeJob(account, parent), mRequest(request) {
    mOperationType = QStringLiteral("Rename");
}

QStringList RenameJob::arguments(const RemoteAccount& account, const QString& oldPath, const QString& newPath,
                                 const QString& keyPath) {
    QStringList arguments{"-v",           "--rename",       "--timeout=90", account.tool.proxyArgument,
                          "--xml-output", account.tool.port};
    if (!keyPath.isEmpty())
        arguments << "--pvt-key=" + keyPath;
    arguments << "--old-path=" + oldPath << "--new-path=" + newPath
              << account.tool.user + "@" + account.tool.server + "::tessary";
    return arguments;
}

AccountChangeResult RenameJob::resultOf(const RenameRequest& request, const QString& error,
                                        const QString& output) {
    AccountChangeResult result;
    const QString reason = error.trimmed();
    // The first match wins, and only this reason is looked for in the output as well as in the
    // error text.
    if (reason.contains(kExists) || output.contains(kExists)) {
        result.alert =
            QString("An older item named \"%1\" already exists in this location.").arg(request.name());
        result.sessionLines << result.alert;
    } else if (reason.contains(kUploadInProgress)) {
        result.alert = kUploadInProgressAlert;
        result.sessionLines << result.alert;
    } else if (reason.contains(OrkaQuotaCheck::kMaintenance)) {
        result.alert = kMaintenanceAlert;
        result.sessionLines << "Unable to rename. Reason: Your account is under maintenance.";
    } else if (!reason.isEmpty()) {
        result.alert = kFailureAlert;
        result.sessionLines << "Unable to rename. Reason: " + reason.left(1000);
    } else {
        // Success means that no error text is left after trimming; other output is not looked at.
        // The return skips the shared failed = true below.
        result.moved << request.newPath();
        result.sessionLines << QString("Renamed '%1' to '%2'").arg(request.oldPath(), request.newPath());
        return result;
    }
    result.failed = true;
    return result;
}

void RenameJob::start() {
    runOnWorker([account = mAccount, request = mRequest](RemoteWorkerState& state) {
        AccountChangeResult result;
        // For a request of another kind newPath() is empty, so it must not get as far as the tool.
        if (request.kind() != RenameRequest::Kind::Rename || state.cancelled)
            return result;
        QString error;
        const QString output = runRename(account, state, request.oldPath(), request.newPath(), &error);
        result = resultOf(request, error, output);
        if (result.failed || !RemoteItemList::hasThumbnails(request.oldPath()))
            return result;
        // The suffix follows the whole path, extension included: renaming "/a/b.jpg" to "/a/c.jpg"
        // also renames "/a/b.jpg_THINT" to "/a/c.jpg_THINT".
        for (const char* suffix : {"_THINT", "_THSML"}) {
            QString thumbnailError;
            runRename(account, state, request.oldPath() + suffix, request.newPath() + suffix,
                      &thumbnailError);
        }
        return result;
    });
}
