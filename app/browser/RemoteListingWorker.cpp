/*
 * Lists an Orka folder by running the tool, and shapes listings for the browser. orkaListing()
 * retries a failed run, turns the last error into an outcome or passes the output to
 * entriesOfToolOutput(), which parses it line by line, drops names that must not be shown and
 * enters the kept ones in the folder table. arrangeForBrowser() later trades the entries for rows
 * and ordered names. Cancellation is read from the shared state before each attempt and during the
 * pauses.
 */
#include "RemoteListingWorker.h"

#include "ClearKeyFile.h"
#include "PathTemplate.h"
#include "ProtocolMismatch.h"
#include "RemoteListingData.h"
#include "RemotePaths.h"
#include "RemoteRows.h"
#include "TSLogger.h"
#include "TSSYNCParser.h"
#include "TSUtility.h"

#include <QThread>

namespace {

constexpr int kListingOption = 2;
constexpr int kAttempts = 3;
constexpr int kPauseMs = 2000;
constexpr int kPauseStepMs = 50;
// The tool's first two lines are headers.
constexpr qsizetype kHeaderLines = 2;
constexpr qsizetype kLongestTracedName = 200;

// False when the job was cancelled meanwhile.
bool pause(const RemoteWorkerState& state) {
    // The 2000 ms are slept in 40 steps of 50 ms, so a cancel is noticed after about one step and
    // not after the whole pause.
    for (int waited = 0; waited < kPauseMs && !state.cancelled; waited += kPauseStepMs)
        QThread::msleep(kPauseStepMs);
    return !state.cancelled;
}

QStringList listingArguments(const RemoteAccount& account, const QString& path, const QString& keyFile) {
    QStringList arguments{"--auth-list2", "--timeout=900", account.tool.proxyArgument, account.tool.port,
                          "--xml-output"};
    // The key file's path is passed on only when the tool has a private key; the remote source
    // must stay the last argument.
    if (account.tool.privateKey)
        arguments << "--pvt-key=" + keyFile;
    arguments << account.tool.user + "@" + account.tool.server + "::tessary" + "/" + path;
    return arguments;
}

RemoteListingJob::Outcome outcomeOfError(const QString& error) {
    // The first match decides: a text with both the key failure and the maintenance mark counts as
    // a key failure. A text that matches nothing is a transport failure.
    if (error.contains(OrkaQuotaCheck::kKeyFailure))
        return RemoteListingJob::Outcome::KeyFailure;
    if (error.contains(OrkaQuotaCheck::kMaintenance))
        return RemoteListingJob::Outcome::Maintenance;
    if (ProtocolMismatch::isIn(error))
        return RemoteListingJob::Outcome::ProtocolMismatch;
    return RemoteListingJob::Outcome::TransportFailure;
}

// Whether an Orka entry is shown: never the index files, hidden names only when asked for.
bool isShown(const QString& name, bool showHidden) {
    if (TSUtility::isServerIndexFile(name))
        return false;
    return showHidden || !name.startsWith('.');
}

QStringList namesOf(const QVariantList& entries) {
    QStringList names;
    names.reserve(entries.size());
    for (const QVariant& entry : entries)
        names << entry.toMap().value(QStringLiteral("filePath")).toString();
    return names;
}

} // namespace

RemoteListingJob::Result orkaListing(const RemoteAccount& account, const QString& path,
                                     RemoteWorkerState& state) {
    RemoteListingJob::Result result;
    result.path = path;
    QString output;
    QString error;
    {
        // The key object must outlive each run, since the arguments name its file. The enclosing
        // block ends its life once the attempts are over, before the output is parsed.
        const ClearKeyFile key = account.keyFile();
        const QStringList arguments = listingArguments(account, path, key.path());
        for (int attempt = 0; attempt < kAttempts && !state.cancelled; ++attempt) {
            // Only the second and third attempts are preceded by a pause, so three failed runs
            // cost two pauses, about four seconds.
            if (attempt > 0 && !pause(state))
                break;
            // Cleared each time, or the error of a failed first run would make a good second run
            // look failed.
            error.clear();
            output = OrkaQuotaCheck::runTool(state.command, account.tool, arguments, &error);
            if (!output.isEmpty() && error.isEmpty())
                break;
        }
    }
    if (!error.isEmpty()) {
        // The trace gets at most the first 1000 characters; the result keeps the whole text.
        TSLogger::logInteractiveTrace("Unable to retrieve file/folder. Reason: " +
                                      error.left(1000).trimmed());
        result.outcome = outcomeOfError(error);
        result.error = error.trimmed();
        return result;
    }
    // Reached when the last run gave neither output nor error, or when a cancel came before the
    // first run; deliver() turns the latter into Cancelled.
    if (output.isEmpty()) {
        TSLogger::logInteractiveTrace(QStringLiteral("Couldn't retrieve file/folder"));
        result.outcome = RemoteListingJob::Outcome::TransportFailure;
        return result;
    }
    result.entries = RemoteListingJob::entriesOfToolOutput(output, account, path);
    result.names = namesOf(result.entries);
    return result;
}

QVariantList RemoteListingJob::entriesOfToolOutput(const QString& output, const RemoteAccount& account,
                                                   const QString& folder) {
    QVariantList entries;
    QStringList refused;
    RemoteListingData record;
    const QStringList lines = output.split('\n');
    // Output of fewer than three lines never enters the loop and gives an empty listing, not a
    // failure.
    for (qsizetype i = kHeaderLines; i < lines.size(); ++i) {
        // One record serves all lines, so its fields are read only after a parse that returned 0.
        // Other lines are passed over without a trace.
        if (TSSYNCParser::ParseLineStr(lines.at(i), record, kListingOption) != 0)
            continue;
        const QString name = record.FileName();
        // Checked before the name reaches the folder table or the entries, because childPaths()
        // later joins such names into paths.
        if (!PathTemplate::isPlainName(name)) {
            refused.append(name);
            continue;
        }
        if (!isShown(name, account.showHiddenFiles))
            continue;
        TSUtility::setDirNode(record.Permissions(), record.FileSize(), name, folder);
        entries.append(QVariantMap{{"filePath", name},
                                   {"fileModificationDate", record.ModifiedDateTime()},
                                   {"fileSize", record.FileSize()},
                                   {"Version", record.Version()}});
    }
    traceRefusedNames(refused);
    return entries;
}

// The name is cut before its NULs are written out as two characters each, so 200 NULs make 400
// characters in the trace.
void traceRefusedNames(const QStringList& names) {
    for (const QString& name : names)
        TSLogger::logInteractiveTrace("A listed name that is no file name was skipped: \"" +
                                      QString(name.left(kLongestTracedName)).replace(QChar(0), "\\0") + "\"");
}

void arrangeForBrowser(RemoteListingJob::Result* result, const QString& folder) {
    // A listing read as it arrived has its rows and its order already.
    if (result->outcome != RemoteListingJob::Outcome::Listed || !result->rows.isEmpty())
        return;
    const bool root = folder == QLatin1String("/");
    // The rows are made before the entries are reordered, so the moves below affect only the
    // names.
    result->rows = root ? RemoteRows::ofRoot(result->entries) : RemoteRows::ofFolder(folder, result->entries);
    if (root)
        TSUtility::moveSnapshotFoldersToTop(&result->entries);
    else if (folder.startsWith(RemotePaths::kSnapshotPrefix))
        TSUtility::sortMacFoldersInSnapshots(&result->entries);
    // Read again after the reordering, replacing the names in the tool's order, and necessarily
    // before the entries are cleared.
    result->names = namesOf(result->entries);
    result->entries.clear();
}
