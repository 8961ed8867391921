/*
 * Fills a new SQLite table through one prepared insert inside one transaction, which spares a
 * commit for each row. The constructor creates the table, begins the transaction and prepares the
 * insert; add() then runs it once a row, and finish() commits. mOk carries a failure forward, so
 * that later rows and the commit are not tried. Without finish() the rows are lost when the
 * database closes.
 */
#include "MasterFile.h"

#include <QFile>

#include <sqlite3.h>

#include <cstdio>

MasterFile::MasterFile(const QString& path) {
    if (sqlite3_open(QFile::encodeName(path).constData(), &mDb) != SQLITE_OK)
        return;
    // The table must not exist yet, since CREATE TABLE fails on an existing one and leaves mOk
    // false.
    mOk = runSql("CREATE TABLE FILE_TABLE(FILEPATH char(1024) primary key,FILE_LMD char(256),"
                 "FILE_SIZE __int64, ENC_METHOD char(3), ENC_PSWD char(300), FILE_OR_FOLDER bool, "
                 "BKSET_LMD char(50), SYNC_DATE char(50))") &&
          runSql("BEGIN") &&
          sqlite3_prepare_v2(mDb, "INSERT INTO FILE_TABLE VALUES(?,?,?,?,?,?,?,?)", -1, &mInsert, nullptr) ==
              SQLITE_OK;
}

MasterFile::~MasterFile() {
    sqlite3_finalize(mInsert);
    sqlite3_close(mDb);
}

bool MasterFile::add(const QByteArray& path, qint64 size, const char* backupSetDate, const char* syncDate) {
    if (!mOk)
        return false;
    // SQLite copies the path because of SQLITE_TRANSIENT; the two dates are bound as static, so
    // their text must stay valid through the step.
    sqlite3_bind_text(mInsert, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(mInsert, 2, "2025-01-01 00:00:00 +0000", -1, SQLITE_STATIC);
    sqlite3_bind_int64(mInsert, 3, size);
    sqlite3_bind_text(mInsert, 4, "NA", -1, SQLITE_STATIC);
    sqlite3_bind_text(mInsert, 5, "NA", -1, SQLITE_STATIC);
    sqlite3_bind_int(mInsert, 6, 0);
    sqlite3_bind_text(mInsert, 7, backupSetDate, -1, SQLITE_STATIC);
    sqlite3_bind_text(mInsert, 8, syncDate, -1, SQLITE_STATIC);
    mOk = sqlite3_step(mInsert) == SQLITE_DONE;
    // The reset makes the statement ready for the next row, which binds all eight values anew.
    sqlite3_reset(mInsert);
    return mOk;
}

bool MasterFile::finish() {
    sqlite3_finalize(mInsert);
    // Set to null so that the destructor's second finalize does nothing.
    mInsert = nullptr;
    mOk = mOk && runSql("COMMIT");
    return mOk;
}

bool MasterFile::runSql(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(mDb, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
    sqlite3_free(message);
    return false;
}
