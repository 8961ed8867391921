/*
 * Reports how much an account stores and keeps its quota figures on disk current. SystemInfoUpdate
 * sums one computer's folder from the file list, writes the result as XML and hands it to the
 * uploader. updateLDBforSize sums from the root and passes megabytes to updateQuotaDetails, which
 * writes the quota file. updateDatabase runs both after its merge steps, while
 * updateQuotaDetailsFromLDB starts the second sum on a thread of its own.
 */
#include "FileListService.h"

#include "ComputerRecordsFolder.h"
#include "DaemonTrace.h"
#include "DictionaryFile.h"
#include "EngineFileJournal.h"
#include "FileListPaths.h"
#include "LDBUserFiles.h"
#include "MultipleMacState.h"
#include "NVDatabaseWrapper.h"
#include "OnlineLogController.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "QuotaFile.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;
// The update run waits longer than the main thread would for the application's refresh.
constexpr std::chrono::seconds kQuotaLockTimeout{10};

// The user's upload folders are his alone.
void makePrivate(const QString& folder) {
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    const auto folderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // The iterator yields only what lies inside the folder, so the folder itself is set here.
    QFile::setPermissions(folder, folderMode);
    while (walk.hasNext()) {
        const QFileInfo item(walk.nextFileInfo());
        // Setting permissions follows a link and would change its target, which may lie outside
        // the folder.
        if (item.isSymLink())
            continue;
        QFile::setPermissions(item.filePath(),
                              item.isDir() ? folderMode : QFile::ReadOwner | QFile::WriteOwner);
    }
}

} // namespace

void FileListService::SystemInfoUpdate(const QString& user) {
    const FileListPaths files(user);
    const QVariantMap details = DictionaryFile(files.detailsPath()).read();
    // Without details there are no credentials for the upload, so nothing is computed or written.
    if (!files.isValid() || details.isEmpty())
        return;
    const MultipleMacState::Entry state =
        MultipleMacState(LDBUserFiles::multipleComputerStatePath()).entryFor(user);
    const QString multipleFolder =
        state.choice == MultipleMacState::Choice::On ? state.folderName : QString();
    const QString computer = ComputerRecordsFolder::name(multipleFolder);
    // With a folder named Office the sum covers /Office; without one it starts at /.
    const QString root = multipleFolder.isEmpty() ? QStringLiteral("/") : "/" + multipleFolder;

    qint64 count = 0;
    NVDatabaseWrapper database;
    const double bytes = database.getFolderSize(
        files.databaseFolder(), EngineFileJournal::databasePath(root, QString()), &count, user, false);
    const QString uploadRoot = LDBUserFiles::applicationRootFolder() + "/" + user + "/SessionUpload";
    const QString uploadFolder = uploadRoot + "/" + computer;
    PrivateFolder::ensure(uploadFolder);
    const QString lastBackup =
        tessaryExtension::loadStringFromFile(uploadFolder + "/BackupTime.txt").trimmed();
    const QString text =
        QString("<?xml version=\"1.0\" encoding=\"utf-8\" ?> <machinedetails> <QuotaSize>%1</QuotaSize>  "
                "<FileCount>%2</FileCount> <LastBackup>%3</LastBackup>  </machinedetails>")
            .arg(OnlineLogController::escapedText(TSUtility::formatedFileSizeAsString(qint64(bytes))))
            .arg(count)
            .arg(OnlineLogController::escapedText(lastBackup));
    const QString xmlName = computer + ".xml";
    if (!tessaryExtension::saveToFile(text, uploadFolder + "/" + xmlName)) {
        trace("The machine details could not be written to " + uploadFolder);
        return;
    }
    QTemporaryDir temporary(uploadFolder + "/TEMP_machine_XXXXXX");
    // The destructor leaves the folder in place, so the failure branch below has to delete it
    // itself.
    temporary.setAutoRemove(false);
    const QString list = temporary.path() + "/list.txt";
    // The list names the file relative to the temporary folder: for a computer called Mac1 it
    // holds the single line /Mac1.xml, and the copy lies at that path under the folder given as
    // Relative Path.
    if (!temporary.isValid() ||
        !QFile::copy(uploadFolder + "/" + xmlName, temporary.path() + "/" + xmlName) ||
        !tessaryExtension::saveToFile("/" + xmlName + "\n", list)) {
        QDir(temporary.path()).removeRecursively();
        return;
    }
    const bool orka = details.value("Account Type").toBool();
    OnlineLogController uploader;
    uploader.SetUserName(details.value("User Name").toString());
    uploader.SetPassword(tessaryExtension::decryptedString(details.value("Password").toString()));
    uploader.SetServerIP(details.value("Server IP").toString());
    uploader.SetPort("--port=443");
    uploader.SetExecuterPath(TSLocalizedString(orka ? "ExecuterPathOrka" : "SchedulerExecuterPath"));
    uploader.SetOrkaUser(orka);
    uploader.SetDefaultKeyFlag(LDBUserFiles(user).isDefaultKeySet());
    uploader.SetPrivateKeyPath(LDBUserFiles(user).encryptionKeyPath());
    uploader.backupSessionFile({{"Relative Path", temporary.path()},
                                {"Server Path", ComputerRecordsFolder::serverPath(computer)},
                                {"Seesion file", list}});
    // This comes last so that the XML file and the temporary folder made above are covered too;
    // the early returns skip it.
    makePrivate(uploadRoot);
}

// With pending journals the sum is taken on a merged copy, without them directly on the database
// folder. A missing master ends the call and leaves the stored quota as it is.
void FileListService::updateLDBforSize(const QVariant&) {
    const FileListPaths files(ldbUserName());
    if (!files.isValid() || !QFileInfo::exists(files.masterPath()))
        return;
    // The pending journals are merged into a copy, so the master and the journals stay as they are.
    const QStringList journals = QDir(files.databaseFolder()).entryList({"*.ibt"}, QDir::Files, QDir::Name);
    QString folder = files.databaseFolder();
    const QString temporary = PathTemplate::fill(TSLocalizedString("LDBTempFolderPath"), {files.user()});
    if (!journals.isEmpty()) {
        // QFile::copy refuses to overwrite, so files left by an earlier run would make the copies
        // below fail.
        QDir(temporary).removeRecursively();
        PrivateFolder::ensure(temporary);
        QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        bool copied =
            QFile::copy(files.masterPath(), temporary + "/" + QFileInfo(files.masterPath()).fileName());
        // After the first failed copy the rest are skipped, and folder keeps pointing at the live
        // database folder.
        for (const QString& journal : journals)
            copied = copied && QFile::copy(files.databaseFolder() + "/" + journal, temporary + "/" + journal);
        QString error;
        NVDatabaseWrapper merge;
        // A merge error is only traced; the sum below still reads the copy.
        if (copied && !merge.cleanupDatabaseAtPath(temporary, files.user(), &error))
            trace("doLocalMerge: cleanupDatabaseAtPath Error: " + error);
        if (copied)
            folder = temporary;
    }
    NVDatabaseWrapper database;
    QString error;
    const double bytes = database.usedQuotaForUser(files.user(), folder, files.user(), "/", false, &error);
    // The copy is removed before the error check, so that both outcomes clean up.
    QDir(temporary).removeRecursively();
    if (!error.isEmpty()) {
        trace("The used quota could not be read from the file list: " + error);
        return;
    }
    // The file list holds what the account stores, in bytes; the quota file keeps megabytes. The
    // total stays as stored when the figure is written: the sum takes a while, and a total the
    // login or the application stored meanwhile must not give way to the one read before it.
    updateQuotaDetails({{QuotaFile::kUsedQuotaSize, bytes / kBytesPerMegabyte}}, files.user());
}

// Returns at once; the thread object is deleted after the sum has finished. The thread works on
// this object, which therefore has to outlive it, and reads the user name only when it runs.
void FileListService::updateQuotaDetailsFromLDB() {
    QThread* thread = QThread::create([this] { updateLDBforSize(); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Returns kilobytes, not bytes: 1536 bytes give 1.5. An invalid user gives 0 for both size and
// count, and count may be null.
double FileListService::getRemoteFolderSizeFromLDB(const QString& folder, qint64* count,
                                                   const QString& user) {
    const FileListPaths files(user);
    qint64 rows = 0;
    NVDatabaseWrapper database;
    const double bytes =
        files.isValid() ? database.getFolderSize(files.databaseFolder(), folder, &rows, user, false) : 0;
    if (count)
        *count = rows;
    return bytes / 1024;
}

QVariantMap FileListService::getQuotaDetailsForUser(const QString& user) {
    return QuotaFile(LDBUserFiles(user).quotaDetailsPath()).read().details();
}

// The application writes the same file: the change is made under its lock on what is stored now.
bool FileListService::updateQuotaDetails(const QVariantMap& details, const QString& user) {
    const QString path = LDBUserFiles(user).quotaDetailsPath();
    PrivateFolder::ensure(QFileInfo(path).path());
    // A missing total is passed as no value rather than as zero, which is how updateLDBforSize
    // leaves the stored total alone. The used size is passed in every case, so callers have to
    // supply it.
    const std::optional<double> total =
        details.contains(QuotaFile::kTotalQuotaSize)
            ? std::optional(QuotaFile::figure(details.value(QuotaFile::kTotalQuotaSize)))
            : std::nullopt;
    if (QuotaFile(path, kQuotaLockTimeout)
            .store(total, QuotaFile::figure(details.value(QuotaFile::kUsedQuotaSize))))
        return true;
    trace("The quota details could not be written: " + path);
    return false;
}
