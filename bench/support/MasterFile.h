#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A file-list master written straight through SQLite, as the starting point both sides of a
// merge benchmark get: FILE_TABLE with rows listed earlier (an older date, no encryption).
class MasterFile {
public:
    explicit MasterFile(const QString& path);
    ~MasterFile();
    MasterFile(const MasterFile&) = delete;
    MasterFile& operator=(const MasterFile&) = delete;

    // One file row; backupSetDate and syncDate are the local columns ("NA" where unset).
    bool add(const QByteArray& path, qint64 size, const char* backupSetDate, const char* syncDate);
    // Commits the rows; false if the file could not be made or a row was refused.
    bool finish();

private:
    bool runSql(const char* sql);

    sqlite3* mDb = nullptr;
    sqlite3_stmt* mInsert = nullptr;
    bool mOk = false;
};
