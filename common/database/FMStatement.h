#pragma once

#include <QString>

struct sqlite3_stmt;

// One prepared SQLite statement with the SQL text it was made from and how often it was handed
// out. FMDatabase creates them; the statement cache and the result sets running them share one
// through std::shared_ptr, and the last owner to let go finalises it.
class FMStatement {
public:
    FMStatement() = default;
    ~FMStatement();
    FMStatement(const FMStatement&) = delete;
    FMStatement& operator=(const FMStatement&) = delete;

    // Finalises the statement (SQLite's result); afterwards statement() is null.
    int close();
    // Resets the statement so that it can run again (SQLite's result); its bindings stay.
    int reset();

    sqlite3_stmt* statement() const { return mStatement; }
    // Takes ownership of the prepared statement (finalising the one held before).
    void setStatement(sqlite3_stmt* statement);
    QString query() const { return mQuery; }
    void setQuery(const QString& query) { mQuery = query; }
    long useCount() const { return mUseCount; }
    void setUseCount(long useCount) { mUseCount = useCount; }

    // True while an open result set is stepping through this statement; the database then
    // prepares a fresh statement for the same text rather than resetting this one under it.
    bool inUse() const { return mInUse; }
    void setInUse(bool inUse) { mInUse = inUse; }

    // "<FMStatement: 0x...> 3 hit(s) for query SELECT ..."
    QString description() const;

private:
    sqlite3_stmt* mStatement = nullptr;
    QString mQuery;
    long mUseCount = 0;
    bool mInUse = false;
};
