/*
 * Holds one prepared SQLite statement and finalises it on destruction at the latest.
 */
#include "FMStatement.h"

#include <sqlite3.h>

FMStatement::~FMStatement() {
    close();
}

int FMStatement::close() {
    // sqlite3_finalize() accepts null, and the pointer is cleared below, so a second close() has
    // nothing left to finalise.
    const int rc = sqlite3_finalize(mStatement);
    mStatement = nullptr;
    return rc;
}

int FMStatement::reset() {
    return mStatement ? sqlite3_reset(mStatement) : SQLITE_OK;
}

void FMStatement::setStatement(sqlite3_stmt* statement) {
    // Setting the handle already held must not finalise it.
    if (statement == mStatement)
        return;
    close();
    mStatement = statement;
}

QString FMStatement::description() const {
    const QString object = QStringLiteral("<FMStatement: 0x%1>").arg(reinterpret_cast<quintptr>(this), 0, 16);
    return QStringLiteral("%1 %2 hit(s) for query %3").arg(object).arg(mUseCount).arg(mQuery);
}
