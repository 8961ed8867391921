#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>

class FMDatabase;
class FMStatement;
class QObject;

// The cursor of one query made by FMDatabase::executeQuery: next() steps to each row in turn,
// and the typed accessors read a column of the current row by index (from 0) or by name (any
// letter case).
//
// The result set does not own its database. The database keeps track of the result sets it
// handed out and closes them when it closes or is destroyed, so a result set that outlives its
// database is closed (next() gives false, every accessor 0/false/null) rather than dangling.
// Reading a column while there is no current row, or a column that does not exist, gives
// 0/false/null too.
class FMResultSet {
public:
    static std::unique_ptr<FMResultSet> resultSetWithStatement(std::shared_ptr<FMStatement> statement,
                                                               FMDatabase* parentDB);
    FMResultSet(std::shared_ptr<FMStatement> statement, FMDatabase* parentDB);
    ~FMResultSet();
    FMResultSet(const FMResultSet&) = delete;
    FMResultSet& operator=(const FMResultSet&) = delete;

    // Steps to the next row: true when there is one. While the database is busy the step is
    // retried within the parent's busy-retry bound (see FMDatabase::setBusyRetryTimeout). The
    // end of the rows, an error or giving up closes the result set and gives false; an error
    // is then the parent's lastErrorCode()/lastErrorMessage().
    bool next();
    // Resets the statement, lets go of it and forgets the parent. Safe to call repeatedly.
    void close();

    int numberOfColumns() const;
    // The index of a column name of the result, any letter case; -1 when there is none.
    int columnIndexForName(const QString& columnName);
    // Fills the map of lower-cased column names on first use.
    void setupColumnNames();

    int intForColumn(const QString& columnName);
    int intForColumnIndex(int columnIdx) const;
    long longForColumn(const QString& columnName);
    long longForColumnIndex(int columnIdx) const;
    qint64 int64ForColumn(const QString& columnName);
    qint64 int64ForColumnIndex(int columnIdx) const;
    double doubleForColumn(const QString& columnName);
    double doubleForColumnIndex(int columnIdx) const;
    // The integer value of the column is not 0.
    bool boolForColumn(const QString& columnName);
    bool boolForColumnIndex(int columnIdx) const;
    // The UTF-8 text of the column; a null QString for NULL (an empty text gives an empty,
    // non-null QString).
    QString stringForColumn(const QString& columnName);
    QString stringForColumnIndex(int columnIdx) const;
    // The column's value as seconds since 1970 (UTC); an invalid QDateTime for NULL.
    QDateTime dateForColumn(const QString& columnName);
    QDateTime dateForColumnIndex(int columnIdx) const;
    // A copy of the column's bytes; a null QByteArray for NULL (an empty blob gives an empty,
    // non-null QByteArray).
    QByteArray dataForColumn(const QString& columnName);
    QByteArray dataForColumnIndex(int columnIdx) const;

    // For every column of the current row whose value is not NULL, sets the value's text as the
    // object's property named after the column.
    void kvcMagic(QObject* object);

    FMDatabase* parentDB() const { return mParentDB; }
    void setParentDB(FMDatabase* parentDB);
    std::shared_ptr<FMStatement> statement() const { return mStatement; }
    void setStatement(std::shared_ptr<FMStatement> statement);
    QString query() const { return mQuery; }
    void setQuery(const QString& query) { mQuery = query; }
    const QHash<QString, int>& columnNameToIndexMap() const { return mColumnNameToIndexMap; }
    bool columnNamesSetup() const { return mColumnNamesSetup; }

private:
    bool hasColumn(int columnIdx) const;
    bool isNullColumn(int columnIdx) const;

    FMDatabase* mParentDB = nullptr;
    std::shared_ptr<FMStatement> mStatement;
    QString mQuery;
    QHash<QString, int> mColumnNameToIndexMap;
    bool mColumnNamesSetup = false;
    bool mOnRow = false;
};
