#pragma once

#include "Clock.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "NVDatabaseWrapper.h"
#include "TempRoot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable texts in the failure messages of these tests.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The file-list database of one account ("bob") in a temporary root, with the clock fixed.
namespace dbtest {

inline const QString kUser = QStringLiteral("bob");

// Every row of a table, ordered by path, each column as text ("<null>" for NULL).
inline QList<QStringList> rowsOf(const QString& databasePath, const QString& table) {
    QList<QStringList> rows;
    if (!QFileInfo(databasePath).isFile())
        return rows;
    FMDatabase db(databasePath);
    if (!db.open())
        return rows;
    std::unique_ptr<FMResultSet> rs = db.executeQuery("SELECT * FROM " + table + " ORDER BY FILEPATH");
    while (rs && rs->next()) {
        QStringList row;
        for (int column = 0; column < rs->numberOfColumns(); ++column) {
            const QString value = rs->stringForColumnIndex(column);
            row << (value.isNull() ? QStringLiteral("<null>") : value);
        }
        rows << row;
    }
    return rows;
}

inline QStringList pathsOf(const QList<QStringList>& rows) {
    QStringList paths;
    for (const QStringList& row : rows)
        paths << row.value(0);
    return paths;
}

// A hash of every row of FILE_TABLE, to tell two states of a master apart.
inline QByteArray digestOf(const QString& databasePath) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QStringList& row : rowsOf(databasePath, QStringLiteral("FILE_TABLE")))
        hash.addData(row.join(QChar(0x1f)).toUtf8() + '\n');
    return hash.result().toHex();
}

// An 8-value row of FILE_TABLE (and of an INSERT record).
inline QVariantList fileRow(const QString& path, const QString& lmd = QStringLiteral("lmd"), qint64 size = 1,
                            const QVariant& backupsetLMD = QStringLiteral("NA"),
                            const QVariant& syncDate = QStringLiteral("NA"), bool isFolder = false) {
    return {path, lmd, size, QStringLiteral("NA"), QStringLiteral("NA"), isFolder, backupsetLMD, syncDate};
}

// A 9-value journal row of UPDATE or RENAME (for RENAME the new path goes in place of the date).
inline QVariantList journalRow(const QString& path, const QString& lmd, qint64 size, bool isFolder,
                               const QString& operation) {
    return {path,
            lmd,
            size,
            QStringLiteral("NA"),
            QStringLiteral("NA"),
            isFolder,
            operation,
            QStringLiteral("NA"),
            QStringLiteral("NA")};
}

class LdbScene {
public:
    LdbScene() { Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(8, 30, 2), Qt::UTC)); }
    ~LdbScene() { Clock::setFixedNow(QDateTime()); }
    LdbScene(const LdbScene&) = delete;
    LdbScene& operator=(const LdbScene&) = delete;

    QString masterPath() const { return folder + "/" + kUser + ".ib"; }

    // A master written the way a full listing writes it.
    void listMaster(const QList<QVariantList>& rows) const {
        NVDatabaseWrapper wrapper;
        ASSERT_TRUE(wrapper.initializeDatabaseAtPath(folder, kUser, 1));
        ASSERT_TRUE(wrapper.beginTransaction());
        for (const QVariantList& row : rows)
            ASSERT_TRUE(wrapper.insertRecord(row, false, 1)) << row.value(0).toString().toStdString();
        ASSERT_TRUE(wrapper.commitTransaction());
    }

    // A complete journal holding what `record` writes, in one transaction; its ".ibt" path.
    QString journal(const std::function<void(NVDatabaseWrapper&)>& record) const {
        NVDatabaseWrapper wrapper;
        QString progress;
        EXPECT_TRUE(wrapper.initializeDatabaseAtPathFor1000(folder, kUser, 0, nullptr, &progress));
        EXPECT_TRUE(wrapper.beginTransaction());
        record(wrapper);
        EXPECT_TRUE(wrapper.commitTransaction());
        EXPECT_TRUE(wrapper.unInitializeDatabase());
        return progress.chopped(int(QStringLiteral(".progress").size()));
    }

    bool merge(QString* error = nullptr) const {
        NVDatabaseWrapper wrapper;
        return wrapper.cleanupDatabaseAtPath(folder, kUser, error);
    }

    QList<QStringList> master() const { return rowsOf(masterPath(), QStringLiteral("FILE_TABLE")); }
    QStringList masterPaths() const { return pathsOf(master()); }

    TempRoot root;
    const QString folder = root.path(QStringLiteral("data/ldb/bob"));
};

} // namespace dbtest
