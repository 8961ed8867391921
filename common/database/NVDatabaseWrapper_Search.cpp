/*
 * Answers size totals and name searches from FILE_TABLE. The two size methods open the master
 * database themselves, run one aggregate query and close the connection again; they return 0 for a
 * failure as well as for no data, so the error text tells the two apart. A search needs a
 * connection that is already open. Its first call runs the query and leaves the result set in
 * mSearchResultSet, and each later call takes one more row from there until none is left.
 */
#include "NVDatabaseWrapper.h"

#include "FMDatabase.h"
#include "FMResultSet.h"
#include "NVDatabaseWrapperSupport.h"

using namespace NVDatabaseWrapperSupport;

namespace {

constexpr char kNoRecords[] = "No Records";

// In LIKE patterns of the search, so that "%" and "_" of a name are plain characters. Not "\",
// which separates the components of every stored path.
constexpr QChar kLikeEscape = QLatin1Char('^');

// A search pattern for LIKE: "*" becomes "%"; "%", "_" and the escape character match
// themselves.
QString likePattern(const QString& pattern) {
    // "100%*" becomes "100^%%": the percent sign of the name is escaped, the star turns into the
    // wildcard. The 8 extra places only spare a reallocation while there are few escapes.
    QString like;
    like.reserve(pattern.size() + 8);
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*')) {
            like += QLatin1Char('%');
        } else {
            if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == kLikeEscape)
                like += kLikeEscape;
            like += c;
        }
    }
    return like;
}

} // namespace

double NVDatabaseWrapper::usedQuotaForUser(const QString&, const QString& masterDBPath,
                                           const QString& mainDBName, const QString&, bool, QString* error) {
    if (!openExistingConnection(masterFilePath(masterDBPath, mainDBName), error))
        return 0;
    double used = 0;
    // SUM over an empty table still gives one row, holding NULL, so an empty database does not
    // take the error branch.
    std::unique_ptr<FMResultSet> rs =
        mDatabase->executeQuery(QStringLiteral("SELECT SUM(FILE_SIZE) FROM FILE_TABLE"));
    if (rs && rs->next())
        used = rs->doubleForColumnIndex(0);
    else if (mDatabase->hadError())
        setError(error, mDatabase->lastErrorMessage());
    // SQLite will not fully close a connection while a statement on it is still open, so the
    // result set goes first.
    rs.reset();
    closeConnection();
    return used;
}

double NVDatabaseWrapper::getFolderSize(const QString& masterDBPath, const QString& folderPath,
                                        qint64* filesCount, const QString& mainDBName, bool, QString* error) {
    // Set before anything can fail, so the caller finds 0 and not an old count after an early
    // return.
    if (filesCount)
        *filesCount = 0;
    if (!openExistingConnection(masterFilePath(masterDBPath, mainDBName), error))
        return 0;
    const QString prefix = folderPrefix(folderPath);
    double size = 0;
    // The folder is matched by a half-open range of path strings and not by LIKE, so "%" or "_" in
    // its name needs no escaping here.
    std::unique_ptr<FMResultSet> rs = mDatabase->executeQuery(
        QStringLiteral(
            "SELECT SUM(FILE_SIZE), COUNT(FILEPATH) FROM FILE_TABLE WHERE FILEPATH >= ? AND FILEPATH < ?"),
        {prefix, prefixRangeEnd(prefix)});
    if (rs && rs->next()) {
        size = rs->doubleForColumnIndex(0);
        if (filesCount)
            *filesCount = rs->int64ForColumnIndex(1);
    } else if (mDatabase->hadError()) {
        setError(error, mDatabase->lastErrorMessage());
    }
    rs.reset();
    closeConnection();
    return size;
}

bool NVDatabaseWrapper::findFirst(const QString& pattern, const QString&, QString* itemPath,
                                  QString* lstModifiedDate, QString* size, bool* fileTypeFlag, bool,
                                  QString* error) {
    // The previous search ends first, even if this one fails; otherwise findNext would go on
    // handing out rows of the old pattern.
    mSearchResultSet.reset();
    if (!mDatabase || !mDatabase->sqliteHandle()) {
        setError(error, QString::fromLatin1(kNotOpen));
        return false;
    }
    // LIKE compares the whole path, so a pattern without "*" finds only a path equal to it, apart
    // from the case of ASCII letters. The pattern is bound as a parameter; only the fixed escape
    // character is put into the SQL text.
    mSearchResultSet = mDatabase->executeQuery(
        QStringLiteral("SELECT * FROM FILE_TABLE WHERE FILEPATH LIKE ? ESCAPE '%1' ORDER BY 1")
            .arg(kLikeEscape),
        {likePattern(pattern)});
    if (!mSearchResultSet) {
        setError(error, mDatabase->lastErrorMessage());
        return false;
    }
    return searchRow(itemPath, lstModifiedDate, size, fileTypeFlag, error);
}

// The pattern is ignored here: the rows come from the query findFirst ran. Once the rows have run
// out, further calls return false with the same message until a new search starts.
bool NVDatabaseWrapper::findNext(const QString&, const QString&, QString* itemPath, QString* lstModifiedDate,
                                 QString* size, bool* fileTypeFlag, bool, QString* error) {
    return searchRow(itemPath, lstModifiedDate, size, fileTypeFlag, error);
}

bool NVDatabaseWrapper::searchRow(QString* itemPath, QString* lstModifiedDate, QString* size,
                                  bool* fileTypeFlag, QString* error) {
    if (!mSearchResultSet || !mSearchResultSet->next()) {
        mSearchResultSet.reset();
        setError(error, QString::fromLatin1(kNoRecords));
        return false;
    }
    // The columns are read by position from a SELECT *, so this depends on the column order of
    // FILE_TABLE: 0, 1, 2 and 5. A null pointer skips its value.
    if (itemPath)
        *itemPath = mSearchResultSet->stringForColumnIndex(0);
    if (lstModifiedDate)
        *lstModifiedDate = mSearchResultSet->stringForColumnIndex(1);
    if (size)
        *size = mSearchResultSet->stringForColumnIndex(2);
    if (fileTypeFlag)
        *fileTypeFlag = mSearchResultSet->boolForColumnIndex(5);
    return true;
}
