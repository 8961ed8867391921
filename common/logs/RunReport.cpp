/*
 * Turns the counts, message and times of an ended run into one XML record, and works out the
 * folder names such records are kept under. record() fills its fields from status() and content(),
 * which both read the message through shownMessage() and the in-sync count through inSyncCount(),
 * so grade and text rest on the same figures. The name from uploadFolderName() is meant for
 * localFolder() and accountFolder(), and must be tested for empty first. No state is held between
 * calls and nothing is written to disk here.
 */
#include "RunReport.h"

#include "DateFormat.h"
#include "OnlineLogController.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The hour is on the 12-hour clock, so %p has to stay: without it, two in the morning and two in
// the afternoon read the same.
const char* const kRecordTimeFormat = "%m/%d/%Y %I:%M:%S %p";
const char* const kQuotaText =
    "You have exceeded the allocated quota limit. For further backups you have to upgrade your account.";

} // namespace

int RunReport::operationStatus(const Files& files) {
    // Returning here for zero or negative failures also keeps the division below from ever having
    // a zero divisor.
    if (files.failed <= 0)
        return files.leftOut > 0 ? 1 : 0;
    // Negative counts are raised to 0 so that they cannot shrink the divisor and inflate the
    // percentage.
    const double done = double(std::max(files.sent, 0)) + double(std::max(files.inSync, 0));
    const double percent = double(files.failed) * 100.0 / (double(files.failed) + done);
    // Exactly 5 % still counts as the middle class: 1 failed with 19 done gives 100 / 20 = 5.0 and
    // class 1, while 1 failed with 18 done gives about 5.26 and class 2.
    return percent > 5.0 ? 2 : 1;
}

int RunReport::inSyncCount(const Run& run) {
    // The count is a remainder, not a measurement: 100 listed, 90 sent and 4 failed give 6.
    // Counters that overlap, such as 10 listed, 8 sent and 5 failed, would give -3 and are held at
    // 0.
    return std::max(0, run.totalFileCount - run.successCount - run.failureCount);
}

QString RunReport::shownMessage(const QString& message) {
    // The match is on the whole string and its case; a longer message that merely contains these
    // words passes through unchanged.
    return message == QLatin1String("network Error")
               ? QStringLiteral(" Unable to establish connection with the server.")
               : message;
}

QString RunReport::status(const Run& run) {
    const QString message = shownMessage(run.message);
    // Words are sought in the shown text, with case, so a word meant to catch a lost connection
    // must occur in the replacement sentence, not in "network Error". An empty word would match
    // any message and make the run a failure.
    for (const QString& word : run.failureWords)
        if (message.contains(word))
            return QStringLiteral("Failure");
    switch (operationStatus({run.failureCount, run.successCount, inSyncCount(run), run.leftOutCount})) {
    case 0:
        return QStringLiteral("Success");
    case 1:
        return QStringLiteral("Success*");
    default:
        return QStringLiteral("Failure");
    }
}

QString RunReport::content(const Run& run) {
    const bool backup = run.kind == Kind::Backup;
    const QString kind = backup ? QStringLiteral("Backup") : QStringLiteral("Restore");
    const QString message = shownMessage(run.message);
    // All six values go into one arg() call, which replaces the markers in a single pass, so a
    // "%2" inside a user or computer name stays as typed. Chained calls would fill it in.
    QString text = QString("Ref : Username - %1!!!Computer Name : %2!!!%3!!!%4 Start Time : %5!!!%4 End "
                           "Time : %6!!!")
                       .arg(run.userName, run.computerName, message, kind, run.startTime, timeStamp(run.now));
    if (run.totalFileCount > 0)
        text += QString("Number of files considered for %1: %2 file(s)!!!")
                    .arg(backup ? "backup" : "restore")
                    .arg(run.totalFileCount);
    if (run.successCount > 0)
        text += QString("Number of files %1 now: %2 file(s)!!!")
                    .arg(backup ? "backed up" : "restored")
                    .arg(run.successCount);
    if (run.failureCount > 0)
        text += QString("Number of files not transferred: %1  file(s)").arg(run.failureCount);
    const int inSync = inSyncCount(run);
    // In a canceled run the remainder also holds files the run never reached, so it is not
    // reported as in sync.
    if (inSync != 0 && !message.contains(QLatin1String("canceled")))
        text += QString("Number of files found to be in sync: %1 file(s).!!!").arg(inSync);
    if (run.leftOutCount > 0)
        text += QString("Number of items not considered for %1 (links, special files, names a list cannot "
                        "carry): %2 item(s).!!!")
                    .arg(backup ? "backup" : "restore")
                    .arg(run.leftOutCount);
    return text;
}

QString RunReport::record(const Run& run) {
    QString record =
        "<record>" +
        OnlineLogController::recordElement("DateTime", DateFormat::format(run.now, "%Y-%m-%d %H:%M:%S")) +
        OnlineLogController::recordElement("uname", run.userName) +
        OnlineLogController::recordElement("status", status(run));
    if (run.quota == Quota::ExceededWithText)
        record += OnlineLogController::recordElement("content", kQuotaText);
    else if (run.quota == Quota::NotExceeded)
        record += OnlineLogController::recordElement("content", content(run));
    // ExceededSilent matches neither branch above, so such a record has no content element at all.
    if (!run.optype.isEmpty())
        record += OnlineLogController::recordElement("optype", run.optype);
    record += OnlineLogController::recordElement(
        "lpath", run.operationSessionFile.isEmpty() ? QStringLiteral("No File")
                                                    : QFileInfo(run.operationSessionFile).fileName());
    return record + "        \n</record>        \n";
}

QString RunReport::operationRecord(const Operation& operation) {
    const QString content =
        QString("Ref : Username - %1!!!Computer Name : %2!!!%3!!!%4 Start Time : %5!!!%4 End Time : %6!!!")
            .arg(operation.userName, operation.computerName, operation.status, operation.optype,
                 operation.startTime, timeStamp(operation.now));
    // The status is taken as given and not graded from counts; it appears both in its own element
    // and inside the content text.
    const QString file = operation.operationSessionFile;
    return QStringList{"<record>",
                       OnlineLogController::recordElement(
                           "DateTime", DateFormat::format(operation.now, "%Y-%m-%d %H:%M:%S")),
                       OnlineLogController::recordElement("uname", operation.userName),
                       OnlineLogController::recordElement("status", operation.status),
                       OnlineLogController::recordElement("content", content),
                       OnlineLogController::recordElement("optype", operation.optype),
                       OnlineLogController::recordElement(
                           "lpath", file.isEmpty() ? QStringLiteral("No File") : QFileInfo(file).fileName()),
                       "</record>"}
        .join(QStringLiteral("        \n"));
}

QString RunReport::uploadFolderName(const QString& multipleComputerFolder, const QString& computerFolder) {
    QString folder = multipleComputerFolder.isEmpty() ? computerFolder : multipleComputerFolder;
    // The ending is cut before the checks below, so that they judge the final name: "_MAC" alone
    // becomes empty and ".._MAC" becomes "..", and both are refused. One ending is removed, so
    // "a_MAC_MAC" gives "a_MAC".
    if (folder.endsWith(QLatin1String("_MAC")))
        folder.chop(4);
    if (folder.isEmpty() || folder.contains('/') || folder.contains(QChar(0)) ||
        folder == QLatin1String(".") || folder == QLatin1String(".."))
        return {};
    return folder;
}

QString RunReport::localFolder(const QString& rootUserFolder, const QString& folderName) {
    // The name is inserted unchecked, so it should come from uploadFolderName(). The closing "/"
    // matters, because timeStampFile() appends its file name directly.
    return QString("%1/SessionUpload/%2/").arg(rootUserFolder, folderName);
}

QString RunReport::accountFolder(const QString& folderName) {
    return QString("/backup_restore_logs_do_not_delete/%1/").arg(folderName);
}

QString RunReport::timeStampFile(const QString& localFolder) {
    return localFolder + "BackupTime.txt";
}

QString RunReport::timeStamp(const QDateTime& now) {
    return DateFormat::format(now, kRecordTimeFormat);
}
