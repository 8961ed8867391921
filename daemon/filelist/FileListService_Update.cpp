#include "FileListService.h"

#include "Clock.h"
#include "DaemonTrace.h"
#include "DictionaryFile.h"
#include "Directiry_Creation.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FileListPaths.h"
#include "NVDatabaseWrapper.h"
#include "TSUtility.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <functional>

namespace {

// The update run keeps one copy of the master beside the file lists; an older copy is kept.
void keepCopyOfMaster(const FileListPaths& files) {
    if (!QFileInfo::exists(files.masterPath()) || QFileInfo::exists(files.mergeCopyPath()))
        return;
    Directiry_Creation::createDirectoryHierarchyAtPath(files.mergeFolder());
    QFile::setPermissions(files.mergeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QFile::copy(files.masterPath(), files.mergeCopyPath()))
        trace("The master could not be copied to " + files.mergeCopyPath());
}

// The number of columns of the master's FILE_TABLE; 0 when the master cannot be opened.
int masterColumnCount(const FileListPaths& files) {
    if (!QFileInfo::exists(files.masterPath()))
        return 0;
    FMDatabase master(files.masterPath());
    if (!master.open())
        return 0;
    std::unique_ptr<FMResultSet> rows =
        master.executeQuery(QStringLiteral("select * from %1").arg(QLatin1String(kMainTable)));
    const int columns = rows ? rows->numberOfColumns() : 0;
    rows.reset();
    master.close();
    return columns;
}

// The six-column table is the form of the oldest clients, whose merge waits for a listing on
// Mac OS X 10.4 only: on any other system version its journals are merged like any other.
bool isSixColumnMasterKeptUnmerged(int columns) {
    return columns == 6 && TSUtility::MacOSVersionWithBugfix().startsWith(QLatin1String("10.4."));
}

void mergeJournals(const FileListPaths& files) {
    if (!QFileInfo::exists(files.masterPath()))
        return;
    NVDatabaseWrapper database;
    QString error;
    if (!database.cleanupDatabaseAtPath(files.databaseFolder(), files.user(), &error) && !error.isEmpty())
        trace(QString("The journals of %1 were not merged: %2").arg(files.user(), error));
}

std::optional<QVariantMap> detailsOf(const FileListPaths& files) {
    const DictionaryFile::Contents contents = DictionaryFile(files.detailsPath()).load();
    if (contents.status != DictionaryFile::Status::Read)
        return std::nullopt;
    return contents.values;
}

} // namespace

bool FileListService::isListingDue(const std::optional<QVariantMap>& details, bool masterExists,
                                   const QDateTime& now) {
    if (!details)
        return false;
    if (!masterExists)
        return true;
    const QVariant loginDate = details->value("Login Date");
    if (!loginDate.isValid())
        return true;
    const QDateTime listed =
        QDateTime::fromString(loginDate.toString(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    if (listed.isValid() && listed.addDays(7) >= now &&
        (details->value("Is listing done for recalculate").toBool() ||
         details->value("Should perform listing for recalculate").toBool()))
        return false;
    return !details->value("Account Type").toBool();
}

// The steps run in their fixed order; a failing step is traced and the run goes on, so that it
// always ends by taking the user out of the queue. Only the daemon's end stops it early, and
// then the request stays for the next start.
void FileListService::updateDatabase(const QString& user) {
    mOperationInProgress = true;
    setLDBUserName(user);
    trace("Start of updateDatabase");
    const FileListPaths files(user);
    const auto masterExists = [&files] { return QFileInfo::exists(files.masterPath()); };
    const std::function<void()> steps[] = {
        [&] { keepCopyOfMaster(files); },
        [&] {
            if (isSixColumnMasterKeptUnmerged(masterColumnCount(files)))
                setLDBDetail(false, "Should perform listing for recalculate");
            else
                mergeJournals(files);
        },
        [&] {
            if (ldbDetailForKey("ISAutosyncEnabled").toBool() &&
                ldbDetailForKey("IsScheduleBackupRun").toBool() && masterExists())
                performAutosync();
        },
        [&] {
            if (masterExists())
                performAutosyncForTimeMachine();
        },
        [&] {
            setLDBDetail(false, "IsScheduleBackupRun");
            setLDBDetail(false, "ISMultiplePCEnabled");
            setLDBDetail(QVariant(), "MultiplePCName");
            setLDBDetail(QVariant(), "ISAutosyncEnabled");
        },
        [&] {
            if (isListingDue(detailsOf(files), masterExists(), Clock::now()))
                performListingUsingCGIScript();
        },
        [&] { mergeJournals(files); },
        [&] { SystemInfoUpdate(user); },
        [&] { removeUser(user); },
        [&] {
            if (!ldbDetailForKey("Account Type").toBool())
                updateLDBforSize(QVariant());
        },
    };
    for (const std::function<void()>& step : steps) {
        if (mStopRequested) {
            trace("The update of the file list of " + user + " stops with the daemon");
            break;
        }
        try {
            step();
        } catch (const std::exception& failure) {
            trace(QString("A step of the update of the file list of %1 failed: %2")
                      .arg(user, QString::fromLocal8Bit(failure.what())));
        }
    }
    setLDBDetail(QVariant(), "BKPTimestamp");
    trace("Exit of updateDatabase");
    mOperationInProgress = false;
}
