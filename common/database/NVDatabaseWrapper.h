#pragma once

#include <QString>
#include <QVariantList>

#include <memory>

class FMDatabase;
class FMResultSet;

// Names used in the statements of the file-list database.
inline constexpr char kMainTable[] = "FILE_TABLE";
inline constexpr char kTempTable[] = "FILE_TABLE_TEMP";
inline constexpr char kColumnFilePath[] = "FILEPATH";
inline constexpr char kColumnFileLMD[] = "FILE_LMD";
inline constexpr char kColumnFileSize[] = "FILE_SIZE";
inline constexpr char kColumnEncMethod[] = "ENC_METHOD";
inline constexpr char kColumnEncEnabled[] = "ENC_PSWD";
inline constexpr char kColumnFileType[] = "FILE_OR_FOLDER";
inline constexpr char kColumnOperationType[] = "OPERATION_TYPE";
inline constexpr char kColumnBackupsetLMD[] = "BKSET_LMD";
inline constexpr char kColumnSyncDate[] = "SYNC_DATE";
inline constexpr char kOperationTypeInsert[] = "INSERT";
inline constexpr char kOperationTypeDelete[] = "DELETE";
inline constexpr char kOperationTypeUpdate[] = "UPDATE";
inline constexpr char kOperationTypeRename[] = "RENAME";

// The local copy of the list of files an account holds on the server: an SQLite master file
// "<name>.ib" (table FILE_TABLE) per account, which answers size, search and clean-up questions
// without asking the server. Writers never change the master while they work: they record
// their operations in a journal file (table FILE_TABLE_TEMP), written as
// "<date>.ibt.progress" and renamed to "<date>.ibt" when complete, and cleanupDatabaseAtPath()
// later applies every complete journal to the master, each in one exclusive transaction, in the
// order the journals were made. The daemon's file-list database runs and the application's
// backup runs, browser and search use it.
//
// Rows handed in are lists in column order: 8 values for FILE_TABLE (FILEPATH, FILE_LMD,
// FILE_SIZE, ENC_METHOD, ENC_PSWD, FILE_OR_FOLDER, BKSET_LMD, SYNC_DATE), 9 for FILE_TABLE_TEMP
// (OPERATION_TYPE at index 6). Paths are server paths with "\" as separator; a folder's path
// ends with "\". Every value reaches SQLite bound, never spliced into a statement, and a path is
// stored exactly as given. A folder is matched by its exact path prefix ("Docs\" never touches
// "Docs2\...", "_" and "%" are plain characters, letter case counts).
//
// Failures are results: false (or 0) with SQLite's message in the error out-parameter when one
// is given. A wrapper holds at most one connection and is used by one thread at a time; files
// it creates are 0600 and folders 0700.
class NVDatabaseWrapper {
public:
    NVDatabaseWrapper();
    ~NVDatabaseWrapper();
    NVDatabaseWrapper(const NVDatabaseWrapper&) = delete;
    NVDatabaseWrapper& operator=(const NVDatabaseWrapper&) = delete;

    // Creates the folder (0700, with its missing parents). listingCGI true: creates the master
    // "<folder>/<name>.ib" with FILE_TABLE, for a full listing written straight into it (false
    // when the table exists already). listingCGI false: starts a new journal
    // "<folder>/<date>.ibt.progress" with FILE_TABLE_TEMP, the date being the current time in
    // UTC as "2026-12-09 08:30:02 +0000"; when a journal of that name exists already (several
    // journals within one second), "_2", "_3", ... is put after the date. True exactly when the
    // table was created.
    bool initializeDatabaseAtPath(const QString& folder, const QString& mainDBName, int listingCGI,
                                  QString* error = nullptr);
    // The same, for a batch of up to 1000 records; on success the journal's path goes to
    // atFilePath.
    bool initializeDatabaseAtPathFor1000(const QString& folder, const QString& mainDBName, int listingCGI,
                                         QString* error = nullptr, QString* atFilePath = nullptr);
    // Closes the connection and makes the journal being written complete: ".ibt.progress"
    // becomes ".ibt" (an existing file is never replaced). False when closing or renaming failed.
    bool unInitializeDatabase(QString* error = nullptr);
    // Opens "<folder>/<name>" (name with its extension), or the journal being written when the
    // name is a null QString.
    bool openDatabaseAtPath(const QString& folder, const QString& mainDBName, QString* error = nullptr);
    // Closes the connection; the wrapper keeps the (closed) database object.
    bool closeDatabase(QString* error = nullptr);

    // Record one operation: listingCGI true writes FILE_TABLE, false the journal. shouldEncrypt
    // scrambles the path (encryptPath) first.
    // insertRecord: 8 values; the journal row gets "INSERT" at index 6.
    bool insertRecord(const QVariantList& row, bool shouldEncrypt, int listingCGI, QString* error = nullptr);
    // The row as given (9 values with "UPDATE" at index 6 for the journal).
    bool updateRecord(const QVariantList& row, bool shouldEncrypt, int listingCGI, QString* error = nullptr);
    // The row as given: the old path at index 0, the new path at index 1 (both scrambled with
    // shouldEncrypt), "RENAME" at index 6 for the journal.
    bool renameRecord(const QVariantList& row, bool shouldEncrypt, int listingCGI, QString* error = nullptr);
    // The row path, "NA", 0, "", "", false, "DELETE", "", "".
    bool deleteRecord(const QString& path, bool shouldEncrypt, int listingCGI, QString* error = nullptr);
    // Inserts exactly 8 values into FILE_TABLE, or exactly 9 into any other table. A wrong
    // count gives false and leaves the error untouched.
    bool insertValues(const QVariantList& row, const QString& table, QString* error = nullptr);

    // Merges every complete journal (".ibt") in the folder and below it into the master
    // "<folder>/<name>.ib", oldest first, and deletes each journal once it is merged. A journal
    // that cannot be read is kept (and traced); when the master cannot be changed, the merge
    // stops and that journal and the later ones are kept for the next time. Cleanups of one
    // master take turns through the lock file "<name>.ib.lock" beside it (waiting up to 10
    // seconds), so that no journal is merged twice. True when at least one journal was merged.
    bool cleanupDatabaseAtPath(const QString& folder, const QString& mainDBName, QString* error = nullptr);
    // Opens the journal and applies it to the master "<masterDBPath>/<name>.ib"; the wrapper is
    // left without a connection. True when the journal was merged.
    bool mergeDatabase(const QString& journalPath, const QString& masterDBPath, const QString& mainDBName,
                       QString* error = nullptr);
    bool updateMasterDatabase(const QString& masterDBPath, const QString& mainDBName,
                              QString* error = nullptr);
    // Applies the open journal to the master in one exclusive transaction: the passes INSERT
    // (onto an existing path it sets FILE_LMD, FILE_SIZE, BKSET_LMD and SYNC_DATE, "NA" where
    // the journal has none), DELETE (a path ending in "\" removes the folder and everything
    // below it), UPDATE (FILE_LMD and FILE_SIZE), RENAME (a folder renames everything below it,
    // replacing only the leading old path), always in this order. A six-column master gains
    // BKSET_LMD and SYNC_DATE ("NA"); a missing table is created. A row statement that fails on
    // its own row (a rename onto an existing path) is skipped and traced; any other failure
    // rolls the whole journal back and gives false, so the master holds the state before or
    // after a whole journal, also after a crash.
    bool updateMasterDatabaseWorker(const QString& masterDBPath, const QString& mainDBName,
                                    QString* error = nullptr);

    // The sum of FILE_SIZE over the master "<masterDBPath>/<name>.ib"; 0 with the error when it
    // cannot be read (a missing master is not created). user, rootPath and shouldEncrypt are
    // not used. Leaves the wrapper without a connection.
    double usedQuotaForUser(const QString& user, const QString& masterDBPath, const QString& mainDBName,
                            const QString& rootPath, bool shouldEncrypt, QString* error = nullptr);
    // The sum of FILE_SIZE, and through filesCount the number of rows, of the folder's row and
    // everything below it ("\" is added to folderPath unless it ends with one). shouldEncrypt is
    // not used: callers pass the folder in its stored form. Leaves the wrapper without a
    // connection.
    double getFolderSize(const QString& masterDBPath, const QString& folderPath, qint64* filesCount,
                         const QString& mainDBName, bool shouldEncrypt, QString* error = nullptr);
    // Runs VACUUM on "<masterDBPath>/<subFolder>/<name>.ib". Leaves the wrapper without a
    // connection.
    bool vacuum(const QString& subFolder, const QString& masterDBPath, const QString& mainDBName,
                QString* error = nullptr);

    // A search over FILE_TABLE on the open connection, in path order: "*" in the pattern
    // matches any run of characters; every other character, "%" and "_" included, matches
    // itself (ASCII letters in either case). The first matching row: its path, date text, size
    // text and folder flag. No row: false with the error "No Records". searchPattern and
    // shouldEncrypt are not used.
    bool findFirst(const QString& pattern, const QString& searchPattern, QString* itemPath,
                   QString* lstModifiedDate, QString* size, bool* fileTypeFlag, bool shouldEncrypt,
                   QString* error = nullptr);
    // The next row of the search started by findFirst; at the end false with "No Records".
    bool findNext(const QString& pattern, const QString& searchPattern, QString* itemPath,
                  QString* lstModifiedDate, QString* size, bool* fileTypeFlag, bool shouldEncrypt,
                  QString* error = nullptr);

    // Pass-through to the open connection; values in arguments are bound to the "?" of the SQL.
    bool performUpdate(const QString& sql, const QVariantList& arguments = {});
    std::unique_ptr<FMResultSet> performQuery(const QString& sql, const QVariantList& arguments = {});
    int intForQuery(const QString& sql, const QVariantList& arguments = {});
    double doubleForQuery(const QString& sql, const QVariantList& arguments = {});
    QString lastErrorMessage() const;
    bool beginTransaction();
    bool commitTransaction();
    bool isGoodConnection();
    FMDatabase* dataBaseHandle() const { return mDatabase.get(); }
    // The journal being written; "" when none.
    QString tempFilePath() const { return mTempFilePath; }

    // Kept for callers of the original interface; they do nothing.
    void writeTrace(const QString& message);
    void updateWithCGIListingForSourcePath(const QString& sourcePath, const QString& destPath);
    void dummyReadOperation();

    // Path scrambling: every UTF-16 unit except "\", "/" and "'" shifted by +63 (encrypt) or
    // -63 (decrypt), modulo 2^16; the length is kept.
    static QString encryptPath(const QString& path);
    static QString decryptPath(const QString& path);

private:
    enum class MergeOutcome { Merged, JournalUnreadable, MasterUnavailable };
    class Merge;

    bool createTable(const QString& databasePath, const char* createStatement, QString* error);
    bool createJournal(const QString& folder, QString* error);
    bool createJournalTable(QString* error);
    bool openConnection(const QString& path, QString* error);
    bool openExistingConnection(const QString& path, QString* error);
    void closeConnection();
    bool recordRow(QVariantList row, bool shouldEncrypt, int listingCGI, QString* error);
    // Inserts the row with the table's insert statement when it has exactly that many values.
    bool insertRow(const QVariantList& row, const QString& sql, qsizetype columns, QString* error);
    MergeOutcome mergeJournal(const QString& journalPath, const QString& masterDBPath,
                              const QString& mainDBName, QString* error);
    MergeOutcome applyOpenJournal(const QString& masterDBPath, const QString& mainDBName, QString* error);
    bool searchRow(QString* itemPath, QString* lstModifiedDate, QString* size, bool* fileTypeFlag,
                   QString* error);

    std::unique_ptr<FMDatabase> mDatabase;
    std::unique_ptr<FMResultSet> mSearchResultSet;
    QString mTempFilePath;
};
