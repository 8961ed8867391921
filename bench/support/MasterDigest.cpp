/*
 * Folds a table's rows into a count and a SHA-256 digest, so that two databases can be compared
 * without keeping their rows in memory. A file that cannot be opened or queried gives zero rows
 * and the digest of no input.
 */
#include "MasterDigest.h"

#include <QCryptographicHash>
#include <QFile>

#include <sqlite3.h>

MasterDigest MasterDigest::of(const QString& path) {
    MasterDigest summary;
    sqlite3* db = nullptr;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        // The fixed order makes the digest independent of the order in which the rows were
        // inserted.
        if (sqlite3_prepare_v2(db, "SELECT * FROM FILE_TABLE ORDER BY FILEPATH", -1, &rows, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(rows) == SQLITE_ROW) {
                ++summary.mRows;
                for (int column = 0; column < sqlite3_column_count(rows); ++column) {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, column));
                    // A NULL is hashed as a marker of its own, so that it differs from an empty
                    // text.
                    hash.addData(QByteArrayView(text ? text : "<null>"));
                    // The separator keeps column borders in the digest: "ab", "c" and "a", "bc"
                    // would otherwise hash alike.
                    hash.addData(QByteArrayView("\x1f", 1));
                }
            }
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    summary.mDigest = hash.result().toHex();
    return summary;
}
