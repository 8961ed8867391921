/*
 * Moves items back to their original places with one run of the transfer tool on a worker. start()
 * writes the listable paths to a list file, prepares an error file, runs the tool and passes its
 * output and error text to resultOf(). That collects what was moved before it judges the error,
 * and classifyError() picks the alert. A cancel is looked at both before the run and after it,
 * with a different result for each.
 */
#include "MoveBackJob.h"

#include "ClearKeyFile.h"
#include "DeleteOutputParser.h"
#include "OrkaQuotaCheck.h"
#include "PrivateFolder.h"
#include "RemoteItemList.h"
#include "RemoteWorkerState.h"

#include <QFile>

const QString MoveBackJob::kMaintenanceAlert =
    QStringLiteral("Your account is under maintenance. Try later.");
const QString MoveBackJob::kUploadInProgressAlert = QStringLiteral(
    "Unable to move the selected file(s).\nReason: Schedule backup operation is in progress for "
    "this account. Try later");
const QString MoveBackJob::kQuotaAlert =
    QStringLiteral("You have utilized the allocated quota. For further backups, upgrade your account.");
const QString MoveBackJob::kFailureAlert = QStringLiteral("Unable to move the selected file(s).");

namespace {

const QString kUploadInProgress =
    QStringLiteral("Unable to perform the 'Move to original' operation. Reason: "
                   "Data upload is in progress for this account. Try later");
const QStringList kQuotaTexts{
    QStringLiteral("some files could not be transferred due to quota over limit"),
    QStringLiteral("@ERROR: some files could not be copied due to quota over limit")};
const QString kQuotaSessionLine = QStringLiteral(
    "You have exceeded the allocated quota limit. To continue the backup of your data you have to "
    "upgrade your account.");

// The run's list and error files, removed on every way out of it.
struct RunFiles {
    // Both names start empty, and an empty one is skipped by the destructor. The struct has to
    // live until the error file has been read, which is why start() declares it outside the block
    // that fills it.
    QString list;
    QString errors;
    ~RunFiles() {
        for (const QString& path : {list, errors})
            if (!path.isEmpty())
                QFile::remove(path);
    }
};

// The error file exists, empty and the user's alone, before the tool opens it.
bool prepareErrorFile(const QString& path) {
    // Text left by an earlier run must not be read back as this run's error.
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The first match decides: maintenance, then an upload in progress, then the quota, and the
// general failure for anything else. The session line keeps only the first 1000 characters, while
// the tests look at the whole text, so a reason further on is still recognised.
void classifyError(AccountChangeResult& result, const QString& error) {
    result.failed = true;
    result.sessionLines.append("Unable to move the files Reason: " + error.left(1000));
    if (error.contains(OrkaQuotaCheck::kMaintenance)) {
        result.alert = MoveBackJob::kMaintenanceAlert;
        result.sessionLines.append(
            "Error occurred while moving the file(s) to original location. Reason: Your "
            "account is under maintenance.");
        // Maintenance has already written its own closing line; going on would add the general one
        // as well.
        return;
    }
    if (error.contains(kUploadInProgress)) {
        result.alert = MoveBackJob::kUploadInProgressAlert;
    } else if (error.contains(kQuotaTexts.at(0)) || error.contains(kQuotaTexts.at(1))) {
        // The flag goes with the alert, since the text alone does not make the window offer the
        // upgrade.
        result.alert = MoveBackJob::kQuotaAlert;
        result.quotaExceeded = true;
        result.sessionLines.append(kQuotaSessionLine);
    } else {
        result.alert = MoveBackJob::kFailureAlert;
    }
    result.sessionLines.append("Error occurred while moving the file(s) to original location.");
}

} // namespace

MoveBackJob::MoveBackJob(const RemoteAccount& account, const QStringList& paths, const QString& userFolder,
                         QObject* parent)
    : AccountChangeJob(account, parent), mPaths(paths), mUserFolder(userFolder) {
    mOperationType = QStringLiteral("Move to Original");
}

QStringList MoveBackJob::arguments(const RemoteAccount& account, const QString& listPath,
                                   const QString& errorPath, const QString& keyPath) {
    QStringList arguments{"--moveto-original",        "--no-relative", "--timeout=900",   "--xml-output",
                          account.tool.proxyArgument, "--port=443",    "--e=" + errorPath};
    // Without a key the option is left out altogether rather than passed with an empty value.
    if (!keyPath.isEmpty())
        arguments << "--pvt-key=" + keyPath;
    arguments << "--files-from=" + listPath << account.tool.user + "@" + account.tool.server + "::tessary/";
    return arguments;
}

AccountChangeResult MoveBackJob::resultOf(const QStringList& requested, const QByteArray& output,
                                          const QString& error) {
    AccountChangeResult result;
    const auto sessionLine = [&result](const QString& line) { result.sessionLines.append(line); };
    const DeleteOutputParser::MoveReport report =
        DeleteOutputParser(requested).toolMovedPaths(output, int(requested.size()), sessionLine);
    // Set before any error is looked at, so that a run that failed halfway still reports the items
    // it did move.
    result.moved = report.moved;
    if (!error.trimmed().isEmpty()) {
        classifyError(result, error.trimmed());
        return result;
    }
    // The tool may fall short without any error text; a report that is not complete counts as a
    // failure too.
    if (!report.complete) {
        result.failed = true;
        result.alert = kFailureAlert;
        result.sessionLines.append("Error occurred while moving the file(s) to original location.");
        return result;
    }
    // The wording follows the number of paths asked for: one gives "file", two or more give
    // "files".
    result.alert = requested.size() < 2
                       ? QStringLiteral("Selected file have been moved to original location.")
                       : QStringLiteral("Selected files have been moved to original location.");
    return result;
}

// The work gets copies of the account, paths and folder, so the worker reads no member of this
// job.
void MoveBackJob::start() {
    runOnWorker([account = mAccount, paths = mPaths, folder = mUserFolder](RemoteWorkerState& state) {
        // Collects the lines listable() reports, to be put ahead of the tool's own lines whichever
        // way the run ends.
        QStringList skipped;
        const QStringList listed =
            RemoteItemList::listable(paths, [&skipped](const QString& line) { skipped.append(line); });
        AccountChangeResult result;
        RunFiles files;
        if (!listed.isEmpty() && PrivateFolder::ensure(folder)) {
            files.list = RemoteItemList::write(folder, "MoveFiles.txt", listed);
            files.errors = folder + "/errorM.txt";
            if (!prepareErrorFile(files.errors))
                files.list.clear();
        }
        // An empty list name stands for several reasons not to run the tool: nothing listable, no
        // private folder or no error file. A cancel that came before the tool started ends here as
        // well, without an alert and not as a failure.
        if (files.list.isEmpty() || state.cancelled) {
            result.failed = !state.cancelled;
            result.alert = state.cancelled ? QString() : kFailureAlert;
            result.sessionLines = skipped;
            return result;
        }
        // Held in a variable for the whole run, because the tool is given only the key's path.
        const ClearKeyFile key = account.keyFile();
        QString error;
        const QString output = OrkaQuotaCheck::runTool(
            state.command, account.tool, arguments(account, files.list, files.errors, key.path()), &error);
        // The error file is consulted only when the runner itself gave no error text, so the
        // runner's text takes precedence.
        if (error.trimmed().isEmpty()) {
            QFile errorFile(files.errors);
            if (errorFile.open(QIODevice::ReadOnly))
                error = QString::fromUtf8(errorFile.readAll());
        }
        // After a cancel the error text is withheld, so that whatever the stopped tool printed is
        // not classified as a quota or maintenance error; the moved items are still collected. The
        // full choice is passed, not the listed paths, so skipped items count among those
        // requested.
        result = resultOf(paths, output.toUtf8(), state.cancelled ? QString() : error);
        result.sessionLines = skipped + result.sessionLines;
        if (state.cancelled) {
            // A stopped run usually leaves an incomplete report, which resultOf() marks as failed
            // with the failure alert; the user's own stop replaces both.
            result.failed = false;
            result.quotaExceeded = false;
            result.alert = QStringLiteral("'Move to original' operation canceled.");
            result.sessionLines.append(result.alert);
        }
        return result;
    });
}
