#include "FileListService.h"

#include "ChildLifetime.h"
#include "Clock.h"
#include "DaemonTrace.h"
#include "DateFormat.h"
#include "DeletablePath.h"
#include "DeleteOutputParser.h"
#include "DeleteUrlBuilder.h"
#include "EngineFileJournal.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FileListHost.h"
#include "FileListPaths.h"
#include "FileListWalk.h"
#include "LDBUserFiles.h"
#include "MyExtensions.h"
#include "NVDatabaseWrapper.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "ProxyController.h"
#include "RemoteItemList.h"
#include "ServiceQuery.h"
#include "SynchronousWrapper.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <cmath>
#include <functional>

namespace {

const QString kNotApplicable = QStringLiteral("NA");
constexpr int kWaitingDays = 29;
constexpr double kShareLimit = 5.0;
constexpr double kTimeMachineShareLimit = 50.0;
constexpr int kMaximumUrlLength = 8000;
const QString kTimeMachineFolder = QStringLiteral("Backups.backupdb");
// The Orka delete gets the time-out the tool's other remote operations are given; the wait looks
// for the daemon's stop this often.
constexpr int kDeleteWaitSeconds = 900;
constexpr int kDeleteWaitSliceMs = 100;

using SessionLine = std::function<void(const QString&)>;

// A file the account holds that automatic sync may delete: its path on the account and where
// it was on this computer.
struct Candidate {
    QString accountPath;
    QString localPath;
};

// What one clean-up knows of its user: the master, the last backup's time, the backup set and
// the multiple-computer folder that stored paths begin with.
struct AutosyncScope {
    FileListPaths files;
    QString timestamp;
    QStringList backupSet;
    QString computerFolder;
    QString subAccountRoot;

    // The stored form of a local path, as the backups recorded it.
    QString databasePath(const QString& localPath) const {
        QString prefix = computerFolder.isEmpty() ? QString() : "/" + computerFolder;
        if (!subAccountRoot.isEmpty())
            prefix = QDir::cleanPath(subAccountRoot + "/" + prefix);
        return EngineFileJournal::databasePath(localPath, prefix);
    }
    // The account path of a stored path ("\\a\b" -> "/a/b"), and the local path behind it.
    static QString accountPath(const QString& stored) {
        QString path = stored;
        return path.replace('\\', '/').mid(1);
    }
    QString localPath(const QString& account) const {
        QString path = account;
        if (!subAccountRoot.isEmpty() && path.startsWith(subAccountRoot + "/"))
            path = path.mid(subAccountRoot.size());
        if (!computerFolder.isEmpty() && path.startsWith("/" + computerFolder + "/"))
            path = path.mid(computerFolder.size() + 1);
        return path;
    }
    QString withComputerFolder(const QString& local) const {
        return computerFolder.isEmpty() ? local : "/" + computerFolder + local;
    }
};

// Rows whose stored path begins with the prefix, by the index: every such text sorts between the
// prefix and the prefix with its last character ("\") raised by one ("]").
QString prefixRange() {
    return QStringLiteral("FILEPATH >= ? AND FILEPATH < ?");
}
QVariantList prefixArguments(const QString& folderPath) {
    const QString prefix = folderPath.endsWith('\\') ? folderPath : folderPath + '\\';
    QString upper = prefix;
    upper.back() = QChar(']');
    return {prefix, upper};
}

QString dateText(const QDateTime& date) {
    return EngineFileJournal::dateText(date);
}

// Whole days from a stored sync date ("2026-12-09 08:30:02 +0100") to now; none for a date
// that cannot be read.
std::optional<qint64> daysMissing(const QString& syncDate, const QDateTime& now) {
    const QStringList parts = syncDate.trimmed().split(' ');
    if (parts.size() != 3 || parts.at(2).size() != 5)
        return std::nullopt;
    QDateTime since =
        QDateTime::fromString(parts.at(0) + ' ' + parts.at(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    bool hoursRead = false;
    bool minutesRead = false;
    const int hours = parts.at(2).mid(1, 2).toInt(&hoursRead);
    const int minutes = parts.at(2).mid(3, 2).toInt(&minutesRead);
    const QChar sign = parts.at(2).front();
    if (!since.isValid() || !hoursRead || !minutesRead || (sign != '+' && sign != '-'))
        return std::nullopt;
    since.setTimeSpec(Qt::UTC);
    since = since.addSecs((sign == '+' ? -1 : 1) * (hours * 3600 + minutes * 60));
    return static_cast<qint64>(std::floor(since.secsTo(now) / 86400.0));
}

class AutosyncSessionLog {
public:
    AutosyncSessionLog(const QString& folder)
        : mPath(folder + "/" + TSLogger::constructSessionFileNameforOperarion(5)) {}
    void write(const QString& message) { mLogger.writeSessionLog(message, mPath, false); }
    ~AutosyncSessionLog() { mLogger.writeSessionLog(std::nullopt, mPath, true); }

private:
    TSBackupProgressLogger mLogger;
    QString mPath;
};

} // namespace

namespace {

AutosyncScope autosyncScope(const FileListService& service, const FileListHost& host) {
    const QString user = service.ldbUserName();
    AutosyncScope scope{FileListPaths(user), service.ldbDetailForKey("BKPTimestamp").toString(), {}, {}, {}};
    scope.backupSet =
        PropertyList::read(PathTemplate::fill(TSLocalizedString("BackupsetPath"), {user})).toStringList();
    MyExtensions::filterRemovableMediaFilePaths(scope.backupSet);
    if (service.ldbDetailForKey("ISMultiplePCEnabled").toBool())
        scope.computerFolder = service.ldbDetailForKey("MultiplePCName").toString();
    if (!host.isNorvaneApplication())
        scope.subAccountRoot = FileListService::subAccountPathForUser(user);
    return scope;
}

// Walks the rows a query gives: a file found locally is marked present again ("NA"); a file
// missing for the first time gets today as its sync date; a file missing long enough (or at
// once, without a waiting period) becomes a candidate, or the highest folder on its way that
// is gone does, once.
class CandidateScan {
public:
    CandidateScan(FMDatabase& db, const AutosyncScope& scope, bool waitForDays)
        : mDb(db), mScope(scope), mWaitForDays(waitForDays), mNow(Clock::now()) {}

    void scan(const QString& sql, const QVariantList& arguments, const QString& entry, bool skipIndexFiles,
              bool searchMissingFolder) {
        std::unique_ptr<FMResultSet> rows = mDb.executeQuery(sql, arguments);
        QList<QPair<QString, QString>> found;
        while (rows && rows->next())
            found.append({rows->stringForColumn("FILEPATH"), rows->stringForColumn("SYNC_DATE")});
        rows.reset();
        for (const auto& [stored, syncDate] : found)
            visit(stored, syncDate, entry, skipIndexFiles, searchMissingFolder);
    }
    QList<Candidate> candidates() const { return mCandidates; }
    int count() const { return mCount; }

private:
    void visit(const QString& stored, const QString& syncDate, const QString& entry, bool skipIndexFiles,
               bool searchMissingFolder) {
        const QString account = AutosyncScope::accountPath(stored);
        const QString local = mScope.localPath(account);
        if (skipIndexFiles && local.endsWith(QLatin1String(".idxlist")))
            return;
        if (TSUtility::isFileExistsForAutoSync(local)) {
            if (syncDate != kNotApplicable)
                mDb.executeUpdate("UPDATE FILE_TABLE SET SYNC_DATE = 'NA' WHERE FILEPATH = ?", {stored});
            return;
        }
        if (mWaitForDays) {
            if (syncDate == kNotApplicable || !daysMissing(syncDate, mNow)) {
                mDb.executeUpdate("UPDATE FILE_TABLE SET SYNC_DATE = ? WHERE FILEPATH = ?",
                                  {dateText(mNow), stored});
                return;
            }
            if (*daysMissing(syncDate, mNow) <= kWaitingDays)
                return;
        }
        ++mCount;
        QString missing;
        if (searchMissingFolder && !entry.isEmpty() && tessaryExtension::isSuperStringOf(local, entry) &&
            tessaryExtension::isAnyNonExistentDirectoryInPath(QFileInfo(local).path(), entry, &missing) &&
            !missing.isEmpty()) {
            add({mScope.withComputerFolder(missing), missing});
            return;
        }
        add({account, local});
    }
    void add(const Candidate& candidate) {
        for (const Candidate& known : std::as_const(mCandidates))
            if (known.accountPath == candidate.accountPath)
                return;
        mCandidates.append(candidate);
    }

    FMDatabase& mDb;
    const AutosyncScope& mScope;
    bool mWaitForDays;
    QDateTime mNow;
    QList<Candidate> mCandidates;
    int mCount = 0;
};

double shareOf(int count, double total) {
    return count == 0 ? 0.0 : count * 100.0 / total;
}

// Writes the sync's heading; above the share limit only the note and the candidates follow,
// otherwise the candidates still missing locally are deleted and the deletions' journal merged.
void syncCandidates(FileListService& service, AutosyncSessionLog& log, const AutosyncScope& scope,
                    const QString& user, const QList<Candidate>& candidates, bool withinLimit,
                    const QString& note) {
    if (candidates.isEmpty())
        return;
    log.write(
        QString("Starting Automatic Sync for the Backup set :   \n%1\n").arg(scope.backupSet.join("; ")) +
        QString("User name : %1  \n").arg(user));
    if (!withinLimit) {
        log.write(note);
        for (const Candidate& candidate : candidates)
            log.write(candidate.accountPath);
        return;
    }
    QStringList paths;
    for (const Candidate& candidate : candidates)
        // A file that came back since it was found missing is kept.
        if (!TSUtility::isFileExistsForAutoSync(candidate.localPath))
            paths.append(candidate.accountPath);
    TSUtility::filterUndeletableFiles(&paths);
    service.deleteFiles(paths, [&log](const QString& line) { log.write(line); });
    NVDatabaseWrapper merge;
    merge.cleanupDatabaseAtPath(scope.files.databaseFolder(), user);
}

} // namespace

void FileListService::performAutosync() {
    mHost.cleanupLogFiles();
    const AutosyncScope scope = autosyncScope(*this, mHost);
    const bool orka = ldbDetailForKey("Account Type").toBool();
    FMDatabase db(scope.files.masterPath());
    if (!scope.files.isValid() || !QFileInfo::exists(scope.files.masterPath()) || !db.open())
        return;
    AutosyncSessionLog log(LDBUserFiles::sessionLogsFolder());
    CandidateScan scan(db, scope, true);
    db.beginTransaction();
    QStringList skipped;
    // Every account's clean-up looks only below the backup set's folders that are present:
    // files of other computers and of folders not mounted now are never candidates.
    for (const QString& entry : scope.backupSet) {
        if (!QFileInfo::exists(entry)) {
            skipped.append(entry);
            continue;
        }
        if (!TSUtility::isDirectory(entry))
            continue;
        QVariantList arguments = prefixArguments(scope.databasePath(QDir::cleanPath(entry)));
        arguments.append(scope.timestamp);
        scan.scan("SELECT FILEPATH, SYNC_DATE FROM FILE_TABLE WHERE " + prefixRange() +
                      " AND BKSET_LMD <> ? ORDER BY 1",
                  arguments, QDir::cleanPath(entry), !orka, !orka);
    }
    db.commit();
    const double share = shareOf(scan.count(), db.doubleForQuery("SELECT COUNT(*) FROM  FILE_TABLE"));
    db.close();
    for (const QString& entry : skipped)
        log.write(QString("Automatic sync skipped %1: it is not present on this computer").arg(entry));
    trace(QString("Automatic sync of %1: %2 candidate(s), %3 %")
              .arg(scope.files.user())
              .arg(scan.count())
              .arg(share));
    syncCandidates(*this, log, scope, scope.files.user(), scan.candidates(), share <= kShareLimit,
                   "Note : Automatic sync will skip deletion if files to be deleted are greater than 5% of "
                   "the total "
                   "content as a precautionary measure. You will have to sync below files manually.");
}

void FileListService::performAutosyncForTimeMachine() {
    const QString user = ldbUserName();
    if (!shouldContinueAutoSyncForUser(user)) {
        trace("Not Backup Operation\n");
        return;
    }
    const AutosyncScope scope = autosyncScope(*this, mHost);
    FMDatabase db(scope.files.masterPath());
    if (!scope.files.isValid() || !db.open())
        return;
    const bool orka = ldbDetailForKey("Account Type").toBool();
    AutosyncSessionLog log(LDBUserFiles::sessionLogsFolder());
    CandidateScan scan(db, scope, false);
    db.beginTransaction();
    const QString containsFolder = QStringLiteral("instr(FILEPATH, ?) > 0");
    for (const QString& entry : scope.backupSet) {
        if (!QFileInfo::exists(entry) || !TSUtility::isDirectory(entry))
            continue;
        scan.scan("SELECT FILEPATH, SYNC_DATE FROM FILE_TABLE WHERE " + containsFolder + " ORDER BY 1",
                  {kTimeMachineFolder}, QDir::cleanPath(entry), false, false);
    }
    db.commit();
    const double total =
        db.doubleForQuery("SELECT COUNT(*) FROM  FILE_TABLE WHERE " + containsFolder, {kTimeMachineFolder});
    db.close();
    const double share = shareOf(scan.count(), total);
    trace(QString("Automatic sync of Time Machine data: %1 candidate(s) of %2, %3 %")
              .arg(scan.count())
              .arg(total)
              .arg(share));
    syncCandidates(
        *this, log, scope, user, scan.candidates(), share <= kTimeMachineShareLimit,
        orka ? "Note : Automatic sync will skip deletion if files to be deleted are greater than 50% of "
               "the "
               "total content as a precautionary measure. You will have to sync below files manually."
             : "Note : Automatic sync will skip deletion if files to be deleted are greater than 50% of "
               "the "
               "total content (Time Machine data) as a precautionary measure. You will have to sync "
               "below files manually.");
}

namespace {

// Records the deletion of each account path in a journal of the master, so that the next
// journal merge removes their rows.
void deleteFilesFromLDB(const FileListPaths& files, const QStringList& deleted) {
    if (deleted.isEmpty())
        return;
    NVDatabaseWrapper journal;
    QString error;
    if (!journal.initializeDatabaseAtPath(files.databaseFolder(), files.user(), 0, &error)) {
        trace("The deleted files could not be recorded: " + error);
        return;
    }
    journal.beginTransaction();
    for (const QString& path : deleted) {
        TSBackupProgressLogger::progressLogger().logDaemonSession("Deleted the file : " + path, false);
        journal.deleteRecord(EngineFileJournal::databasePath(path, QString()), false, 0);
    }
    journal.commitTransaction();
    journal.unInitializeDatabase();
}

// The list of the Orka delete, "DeleteFiles.txt" in the user's folder: the paths, each image with
// its two thumbnails. Its path, empty when it could not be written.
QString writeDeleteList(const LDBUserFiles& userFiles, const QStringList& paths,
                        const SessionLine& sessionLine) {
    PrivateFolder::ensure(userFiles.userFolder());
    return RemoteItemList::write(
        userFiles.userFolder(), "DeleteFiles.txt",
        RemoteItemList::withThumbnails(RemoteItemList::listable(paths, sessionLine)));
}

// Waits for the delete tool to end: at most kDeleteWaitSeconds, and only until the daemon stops;
// a tool still running then is killed. Empty when the tool ended by itself, else why it did not.
QString waitForDeleteTool(QProcess& tool, const std::function<bool()>& stopRequested) {
    const QDeadlineTimer deadline(kDeleteWaitSeconds * 1000);
    while (!tool.waitForFinished(kDeleteWaitSliceMs)) {
        if (tool.state() == QProcess::NotRunning)
            return "the transfer tool could not be started: " + tool.errorString();
        const bool stopping = stopRequested();
        if (stopping || deadline.hasExpired()) {
            tool.kill();
            tool.waitForFinished(kDeleteWaitSliceMs * 10);
            return stopping
                       ? QString("the transfer tool was stopped with the daemon")
                       : QString("the transfer tool did not end within %1 seconds").arg(kDeleteWaitSeconds);
        }
    }
    return tool.exitStatus() == QProcess::NormalExit ? QString() : QString("the transfer tool crashed");
}

// The Orka delete through the transfer tool, with the account's password and the proxy's in its
// environment only. The list and the key file live only for the tool's run. A failure is said in
// the trace and the session logs with the tool's error text.
QStringList deleteOrkaFiles(const FileListService& service, const FileListPaths& files,
                            const QStringList& paths, const SessionLine& sessionLine,
                            const std::function<bool()>& stopRequested) {
    const LDBUserFiles userFiles(files.user());
    const QString listPath = writeDeleteList(userFiles, paths, sessionLine);
    if (listPath.isEmpty())
        return {};
    const ProxyController proxy =
        ProxyController::initWithProxyDetailsFilePath(LDBUserFiles::proxySettingsPath());
    QStringList arguments{"--delete-items", "--no-relative", "--files-from=" + listPath,
                          proxy.proxyArgument()};
    ClearKeyFile keyFile;
    if (!userFiles.isDefaultKeySet()) {
        keyFile = userFiles.writePrivateKeySessionFile();
        arguments << "--pvt-key=" + keyFile.path();
    }
    arguments << service.ldbDetailForKey("User Name").toString() + "@" +
                     service.ldbDetailForKey("Server IP").toString() + "::tessary/";
    QProcess tool;
    ChildLifetime::endWithParent(tool);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ORKA_PASSWORD",
                       tessaryExtension::decryptedString(service.ldbDetailForKey("Password").toString()));
    environment.insert(proxy.proxyPasswordEnvironment());
    tool.setProcessEnvironment(environment);
    tool.start(TSLocalizedString("ExecuterPathOrka"), arguments);
    const QString unfinished = waitForDeleteTool(tool, stopRequested);
    QFile::remove(listPath);
    keyFile.remove();
    const QByteArray errors = tool.readAllStandardError();
    const DeleteOutputParser parser(paths);
    const DeleteOutputParser::ToolReport report =
        parser.toolDeletedPaths(tool.readAllStandardOutput(), sessionLine);
    for (const QString& line : report.unknownStatuses)
        trace("The transfer tool reported an unknown delete status: " + line);
    QStringList deleted = report.deleted;
    const QString reason = DeleteOutputParser::failureText(errors).left(1000);
    if (!unfinished.isEmpty() || !reason.isEmpty() || !report.unknownStatuses.isEmpty()) {
        const QString failure = "Unable to delete the files Reason: " +
                                (!reason.isEmpty()       ? reason
                                 : !unfinished.isEmpty() ? unfinished
                                                         : report.unknownStatuses.join('\n'));
        trace(failure);
        sessionLine(failure);
    }
    deleted += parser.toolMissingPaths(errors);
    return deleted;
}

} // namespace

QStringList FileListService::urlForUser(const QString& user, const QString& password, const QString& server,
                                        const QStringList& paths, int maxLength, bool isW2) {
    const DeleteUrlBuilder::Requests requests =
        DeleteUrlBuilder::build(user, password, server, paths, maxLength, isW2, [](const QString& path) {
            return DeletablePath::canDeleteFile(path, DeletablePath::EqualsSign::Refused);
        });
    for (const QString& path : requests.tooLong)
        trace("A path too long for a delete request is left on the account: " + path);
    return requests.urls;
}

void FileListService::deleteFiles(const QStringList& paths,
                                  const std::function<void(const QString&)>& sessionLine) {
    const FileListPaths files(ldbUserName());
    if (paths.isEmpty() || !files.isValid())
        return;
    QStringList deleted;
    if (!ldbDetailForKey("Account Type").toBool()) {
        const QStringList urls =
            urlForUser(ldbDetailForKey("User Name").toString(),
                       tessaryExtension::decryptedString(ldbDetailForKey("Password").toString()),
                       ldbDetailForKey("WebDAVServer").toString(), paths, kMaximumUrlLength,
                       LDBUserFiles(files.user()).isW2Account());
        QByteArray replies;
        // One request after the other, as the controller's own requests go, but with no run
        // field of the main thread: the proxy comes from its settings file.
        SynchronousWrapper wrapper;
        for (const QString& url : urls) {
            SynchronousWrapper::Request request;
            request.url = QUrl(url, QUrl::StrictMode);
            request.timeoutSeconds = 900;
            SynchronousWrapper::Error error;
            const QByteArray reply = wrapper.sendSynchronousRequest(request, &error);
            if (!error.isNull())
                trace("A delete request failed: " + ServiceQuery::withoutQueries(error.localizedDescription));
            replies += reply + '\n';
        }
        deleted = DeleteOutputParser(paths).classicDeletedPaths(replies);
    } else {
        // The daemon's session log and the clean-up's own take the tool's report.
        const SessionLine bothLogs = [&sessionLine](const QString& line) {
            TSBackupProgressLogger::progressLogger().logDaemonSession(line, false);
            if (sessionLine)
                sessionLine(line);
        };
        deleted = deleteOrkaFiles(*this, files, paths, bothLogs, [this] { return mStopRequested.load(); });
    }
    deleteFilesFromLDB(files, deleted);
}
