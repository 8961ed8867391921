/*
 * Turns the raw counters of a finished run into the ordered lines that tell the user what
 * happened. logFileTransferCounts() copies the counters, has settleCounts() reconcile them, and
 * then lets each log step append to the shared mLines, so the order of the calls is the order of
 * the lines. The steps read the settled copy in mCounters, and the failure step also rewrites its
 * failure count. The returned summary therefore carries corrected counts as well as text, while
 * the caller's counters stay as they were.
 */
#include "RunSummary.h"

#include <algorithm>

namespace {

// A name the lists could not hold is shown on one line, its line breaks and NULs spelled out.
QString displayedPath(QString path) {
    return path.replace('\n', QLatin1String("\\n"))
        .replace('\r', QLatin1String("\\r"))
        .replace(QChar(0), QLatin1String("\\0"));
}

// The result has one path per line, which is why breaks inside a name are spelled out first: a raw
// one would make a single file look like two. A backslash already in a name is kept as it is, so
// the text is for reading and cannot be turned back into paths.
QString displayedPaths(const QStringList& paths) {
    QStringList shown;
    shown.reserve(paths.size());
    for (const QString& path : paths)
        shown << displayedPath(path);
    return shown.join('\n');
}

} // namespace

RunSummary RunSummary::logFileTransferCounts(const Counters& run) {
    RunSummary summary;
    summary.mCounters = run;
    // This has to come before the log steps, which subtract and compare these counts without
    // checking for negative values.
    summary.settleCounts();
    // Whatever is not a restore gets the backup wording here, while the in-sync and throttle lines
    // test for Backup itself.
    if (run.operation == Operation::Restore)
        summary.logRestoreCountLines();
    else
        summary.logBackupCountLines();
    summary.logFailureAndSyncLines();
    summary.logLeftOutFiles();
    summary.logThrottleLine();
    return summary;
}

void RunSummary::settleCounts() {
    Counters& run = mCounters;
    run.successCount = std::max(run.successCount, 0);
    run.totalFileCount = std::max(run.totalFileCount, 0);
    run.failureCount = std::max(run.failureCount, 0);
    run.verificationFailedCount = std::max(run.verificationFailedCount, 0);
    run.fileInSyncCount = std::max(run.fileInSyncCount, 0);
    // Success is capped before the comparisons below, so an overcounted success equals the total
    // and clears the failures.
    run.successCount = std::min(run.successCount, run.totalFileCount);
    // Every file accounted for as transferred or in sync leaves none that failed.
    if (run.totalFileCount == run.fileInSyncCount || run.totalFileCount == run.successCount ||
        run.totalFileCount == run.successCount + run.fileInSyncCount)
        run.failureCount = 0;
    // This comes after the failure test, which thus still counts files that failed verification as
    // transferred. With 10 files, 8 sent, 1 in sync and 2 failing verification, 8 + 1 is not 10,
    // so the failure count stays, and success then drops to 6. A verification count above the
    // success count is not subtracted, as the result would be negative.
    if (run.verificationFailedCount <= run.successCount)
        run.successCount -= run.verificationFailedCount;
}

// Both arguments are texts for the same line, not a path: callers pass a second one where the
// session file is to be worded differently.
void RunSummary::add(const QString& sessionText, const QString& sessionFile) {
    mLines.append(Line{sessionText, sessionFile});
}

void RunSummary::logRestoreCountLines() {
    const Counters& run = mCounters;
    if (run.filesEnumerationComplete)
        add(QString("Number of files considered for restore: %1  file(s)").arg(run.totalFileCount));
    if (run.successCount != 0 && run.successCount <= run.totalFileCount)
        add(QString("Number of files restored: %1  file(s)").arg(run.successCount));
}

void RunSummary::logBackupCountLines() {
    const Counters& run = mCounters;
    // The note depends on the verification count alone, so it appears even when settleCounts()
    // could not subtract that count.
    if (run.verificationFailedCount != 0)
        add("Note: Backup of one or more files has failed due to \"failed verification -- update "
            "retained\" error. This indicates that copies of these files are not present in your "
            "account.");
    if (run.filesEnumerationComplete)
        add(QString("Number of files considered for backup: %1 file(s)").arg(run.totalFileCount),
            QString("Number of files considered for backup: %1  file(s)").arg(run.totalFileCount));
    if (run.successCount != 0 && run.successCount <= run.totalFileCount)
        add(QString("Number of files backed up: %1").arg(run.successCount),
            QString("Number of files backed up: %1  file(s)").arg(run.successCount));
}

void RunSummary::logFailureAndSyncLines() {
    Counters& run = mCounters;
    // The incoming failure count serves only as a sign that something failed; the number shown is
    // worked out anew. With 10 files, 6 sent and 3 in sync, a reported 5 becomes 10 - 6 - 3 = 1.
    // Files taken off the success count for failed verification are included this way.
    if (run.failureCount != 0 && run.failureCount <= run.totalFileCount && !run.accountUnderMaintenance) {
        // The files neither transferred nor in sync; never fewer than none, for the reports after.
        run.failureCount = std::max(run.totalFileCount - run.successCount - run.fileInSyncCount, 0);
        if (run.failureCount >= 1)
            add(QString("Number of files not transferred: %1  file(s)").arg(run.failureCount));
    }
    // A count of 0 is still reported for a backup. The in-sync count was not capped at the total
    // when settled, so one above it is dropped here.
    if (run.operation == Operation::Backup && run.fileInSyncCount <= run.totalFileCount &&
        !run.accountUnderMaintenance)
        add(QString("Number of files found to be in sync: %1  file(s)").arg(run.fileInSyncCount));
}

QString RunSummary::filesTooLargeLine(const QStringList& paths) {
    // The count is filled in before the paths are appended, so a "%1" in a file name is never
    // taken for a marker. The 500 MB is wording only; no size is compared here.
    return QString("Number of files not backed up for their size: %1  file(s). Continuous protection does "
                   "not back up a file larger than 500 MB; a scheduled or an interactive backup does.\n\n")
               .arg(paths.size()) +
           displayedPaths(paths);
}

// Each kind of left-out item has its own list, and an empty list adds no line. None of these lists
// changes the transfer counts.
void RunSummary::logLeftOutFiles() {
    const Counters& run = mCounters;
    if (!run.filesTooLarge.isEmpty())
        add(filesTooLargeLine(run.filesTooLarge));
    if (!run.skippedLinks.isEmpty())
        add(QString("Number of symbolic links not backed up: %1  link(s). A link is neither followed nor "
                    "stored; what it leads to is backed up only where the backup set holds it.\n\n")
                .arg(run.skippedLinks.size()) +
            displayedPaths(run.skippedLinks));
    if (!run.skippedSpecialFiles.isEmpty())
        add(QString("Number of pipes, sockets and devices not backed up: %1  item(s). Only regular files "
                    "are backed up.\n\n")
                .arg(run.skippedSpecialFiles.size()) +
            displayedPaths(run.skippedSpecialFiles));
    if (!run.skippedFiles.isEmpty())
        add(QString("Number of files not backed up for their names: %1  file(s)")
                .arg(run.skippedFiles.size()));
    // Names that could not be used give two lines, the count above and then this explanation with
    // the paths, so the count can be read without the long text.
    if (!run.skippedFiles.isEmpty())
        add("Some files inside the bundle/file package have not been considered for backup. It could be "
            "because the files are Mac OS X files or are hidden or the file names contain special "
            "characters. We recommend that you compress (zip) the entire bundle/file package and try "
            "backup. Refer below for details.\n\n" +
            displayedPaths(run.skippedFiles));
    if (run.filesExcluded)
        add("Some of the files/folders selected for backup may have been excluded from the operation. To "
            "view the excluded files/folders, click the 'Preferences' window on the main screen of the "
            "application.");
}

void RunSummary::logThrottleLine() {
    const Counters& run = mCounters;
    // A backup without throttle values set gets no line, and this test also guards the
    // dereferences below.
    if (run.operation != Operation::Backup || !run.bandwidthThrottle)
        return;
    add(QString("Bandwidth throttle value - When system is in use: %1; When system is not in use: %2")
            .arg(run.bandwidthThrottle->first, run.bandwidthThrottle->second));
}
