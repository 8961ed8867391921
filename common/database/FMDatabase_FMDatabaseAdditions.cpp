/*
 * Answers queries that yield a single value, such as a count, without the caller handling a result
 * set. Each method hands its SQL to one shared template together with a fallback and a small
 * lambda; the template runs the query, steps once and lets the lambda read column 0 in the wanted
 * type. The fallback is 0, false or a null value, so a failed query, an empty result and a stored
 * NULL look alike to the caller.
 */
#include "FMDatabase.h"

#include "FMResultSet.h"

namespace {

// Column 0 of the first row, read by `read`; `none` when the query fails or gives no row.
template <typename Value, typename Read>
Value firstColumnOfFirstRow(FMDatabase& database, const QString& sql, const QVariantList& arguments,
                            Value none, Read read) {
    std::unique_ptr<FMResultSet> rs = database.executeQuery(sql, arguments);
    // When next() gives false it has already closed the result set, so this return needs no
    // close().
    if (!rs || !rs->next())
        return none;
    // Read before close(), which ends the current row; after it the accessors would give 0, false
    // or null.
    Value value = read(*rs);
    rs->close();
    return value;
}

} // namespace

int FMDatabase::intForQuery(const QString& sql, const QVariantList& arguments) {
    return firstColumnOfFirstRow(*this, sql, arguments, 0,
                                 [](const FMResultSet& rs) { return rs.intForColumnIndex(0); });
}

long FMDatabase::longForQuery(const QString& sql, const QVariantList& arguments) {
    return firstColumnOfFirstRow(*this, sql, arguments, 0L,
                                 [](const FMResultSet& rs) { return rs.longForColumnIndex(0); });
}

bool FMDatabase::boolForQuery(const QString& sql, const QVariantList& arguments) {
    return firstColumnOfFirstRow(*this, sql, arguments, false,
                                 [](const FMResultSet& rs) { return rs.boolForColumnIndex(0); });
}

double FMDatabase::doubleForQuery(const QString& sql, const QVariantList& arguments) {
    return firstColumnOfFirstRow(*this, sql, arguments, 0.0,
                                 [](const FMResultSet& rs) { return rs.doubleForColumnIndex(0); });
}

QString FMDatabase::stringForQuery(const QString& sql, const QVariantList& arguments) {
    return firstColumnOfFirstRow(*this, sql, arguments, QString(),
                                 [](const FMResultSet& rs) { return rs.stringForColumnIndex(0); });
}

QByteArray FMDatabase::dataForQuery(const QString& sql, const QVariantList& arguments) {
    return firstColumnOfFirstRow(*this, sql, arguments, QByteArray(),
                                 [](const FMResultSet& rs) { return rs.dataForColumnIndex(0); });
}
