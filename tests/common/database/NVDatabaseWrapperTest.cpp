/*
 * Checks how changes to a file listing are recorded in journals and merged into one master table,
 * using SQLite files on disk. The usual path is that a wrapper opens a journal under a name ending
 * in ".progress", writes operation rows into it, and unInitializeDatabase gives it its final
 * ".ibt" name. scene.merge then applies the completed journals to bob.ib and removes those it has
 * merged. Only completed journals take part in a merge, so a test that skips unInitializeDatabase
 * leaves the master as it was. The later tests put questions to a master directly: folder sizes,
 * searches, path scrambling and the state of the connection.
 */
#include "DatabaseTestSupport.h"
#include "TraceCapture.h"

#include <QFile>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace dbtest;

namespace {

// The UTC moment that the expected journal names begin with. The first test reaches it from local
// time: 10:30:02 at an offset of 7200 seconds is 08:30:02 UTC. The other tests that use it do not
// set the clock themselves, so they depend on the scene's clock standing at the same second.
const QString kDate = QStringLiteral("2026-12-09 08:30:02 +0000");

// Gives 0 when stat fails, so a missing file fails a comparison with 0600 or 0700 instead of
// passing unnoticed.
mode_t modeOf(const QString& path) {
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits along with the
    // nine permission bits, so a stray special bit also makes the comparison fail.
    return status.st_mode & 07777;
}

// SQLite keeps the text of a CREATE TABLE statement in sqlite_master, so comparing it checks
// column order, types and even the spacing inside the brackets. A database that does not open
// gives an empty string, which matches no expected schema.
QString schemaOf(const QString& databasePath, const QString& table) {
    FMDatabase db(databasePath);
    if (!db.open())
        return QString();
    return db.stringForQuery("select sql from sqlite_master where type='table' and name=?", {table});
}

// Lists plain files only, sorted by name, so subfolders never show up. Comparing the whole list
// also proves that no ".progress" file or SQLite rollback journal was left behind.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Spells out one master row in the column order of FILE_TABLE. Each value is text because the rows
// read back are compared as strings: a size of 20 is "20" and a folder flag is "0" or "1".
QStringList texts(const QString& path, const QString& lmd, const QString& size, const QString& encMethod,
                  const QString& encEnabled, const QString& isFolder, const QString& backupsetLMD,
                  const QString& syncDate) {
    return {path, lmd, size, encMethod, encEnabled, isFolder, backupsetLMD, syncDate};
}

} // namespace

// Follows one journal from creation to completion. The ".progress" ending marks it as still being
// written, and dropping that ending is what makes it ready for a merge.
TEST(NVDatabaseWrapperJournal, IsNamedByTheUtcDateAndCompletedByDroppingItsLastExtension) {
    LdbScene scene;
    // Two hours east of UTC: the name still carries the UTC time.
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(10, 30, 2), QTimeZone(7200)));
    NVDatabaseWrapper wrapper;
    QString progress;
    ASSERT_TRUE(wrapper.initializeDatabaseAtPathFor1000(scene.folder, kUser, 0, nullptr, &progress));

    EXPECT_EQ(progress, scene.folder + "/" + kDate + ".ibt.progress");
    EXPECT_EQ(wrapper.tempFilePath(), progress);
    EXPECT_EQ(modeOf(progress), 0600u);
    // The parent folders are checked too, since initializing has to create the whole path and each
    // level must be closed to group and others.
    for (const QString& folder : {scene.folder, scene.root.path("data/ldb"), scene.root.path("data")})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    EXPECT_EQ(schemaOf(progress, "FILE_TABLE_TEMP"),
              "CREATE TABLE FILE_TABLE_TEMP(FILEPATH char(1024) primary key,FILE_LMD char(256),FILE_SIZE "
              "__int64, ENC_METHOD char(3), ENC_PSWD char(300), FILE_OR_FOLDER bool, OPERATION_TYPE "
              "char(32),BKSET_LMD char(50), SYNC_DATE char(50))");

    // The last argument selects the table: 0 records into the journal and 1 writes straight into
    // the master's FILE_TABLE. The boolean before it says whether the path is stored scrambled.
    ASSERT_TRUE(wrapper.insertRecord(fileRow("\\a.txt"), false, 0));
    ASSERT_TRUE(wrapper.unInitializeDatabase());
    EXPECT_EQ(filesIn(scene.folder), QStringList{kDate + ".ibt"});
    // Once completed, the wrapper no longer has a journal in progress, so its path is cleared. The
    // row count after it shows that the rename kept the content.
    EXPECT_EQ(wrapper.tempFilePath(), "");
    EXPECT_EQ(rowsOf(scene.folder + "/" + kDate + ".ibt", "FILE_TABLE_TEMP").size(), 1);
}

TEST(NVDatabaseWrapperJournal, MasterIsCreatedWithTheExactTableAndPrivateMode) {
    LdbScene scene;
    NVDatabaseWrapper wrapper;
    // With 1 as the last argument the master itself is created under its final name. No journal is
    // started, which is why tempFilePath stays empty.
    ASSERT_TRUE(wrapper.initializeDatabaseAtPath(scene.folder, kUser, 1));
    EXPECT_EQ(modeOf(scene.masterPath()), 0600u);
    EXPECT_EQ(schemaOf(scene.masterPath(), "FILE_TABLE"),
              "CREATE TABLE FILE_TABLE(FILEPATH char(1024) primary key,FILE_LMD char(256),FILE_SIZE __int64, "
              "ENC_METHOD char(3), ENC_PSWD char(300), FILE_OR_FOLDER bool, BKSET_LMD char(50), SYNC_DATE "
              "char(50))");
    EXPECT_EQ(wrapper.tempFilePath(), "");
}

// Journals made within one second (the clock is fixed) need no pause: each gets a name of its
// own, and the merge applies them in the order they were made, past "_9" to "_10" and on.
TEST(NVDatabaseWrapperJournal, JournalsOfOneSecondGetDistinctNamesAndMergeInTheirOrder) {
    // Plain text order would not do here: it puts "_10", "_11" and "_12" before "_2", so "_9"
    // would be merged last and "\f.txt" would end as version 9. Version 12 in the master proves
    // that the number in the name is compared as a number.
    LdbScene scene;
    QStringList journals;
    for (int k = 1; k <= 12; ++k)
        journals << scene.journal([k](NVDatabaseWrapper& w) {
            // Each journal writes the same path with its own number as date and size, so the
            // surviving values tell which journal was applied last.
            ASSERT_TRUE(w.insertRecord(fileRow("\\f.txt", QString("version %1").arg(k), k), false, 0));
            ASSERT_TRUE(w.insertRecord(fileRow(QString("\\only in %1.txt").arg(k)), false, 0));
        });
    EXPECT_EQ(journals.value(0), scene.folder + "/" + kDate + ".ibt");
    // The first journal of a second has no number, so numbering starts at "_2" and the twelfth
    // journal is "_12".
    EXPECT_EQ(journals.value(1), scene.folder + "/" + kDate + "_2.ibt");
    EXPECT_EQ(journals.value(11), scene.folder + "/" + kDate + "_12.ibt");
    EXPECT_EQ(QSet<QString>(journals.begin(), journals.end()).size(), 12);

    ASSERT_TRUE(scene.merge());
    const QList<QStringList> master = scene.master();
    // Twelve paths that occur in one journal each, plus the shared "\f.txt", make 13 rows. In text
    // order "\only in 9.txt" comes after "\only in 12.txt", hence the last row.
    ASSERT_EQ(master.size(), 13);
    EXPECT_EQ(master.last(), texts("\\only in 9.txt", "lmd", "1", "NA", "NA", "0", "NA", "NA"));
    EXPECT_EQ(master.first(), texts("\\f.txt", "version 12", "12", "NA", "NA", "0", "NA", "NA"));
    // The lock file stays beside the master after a merge, while all twelve journals are gone.
    EXPECT_EQ(filesIn(scene.folder), (QStringList{"bob.ib", "bob.ib.lock"}));
}

// Both journals are open at once, so the second name must also avoid one that is still in
// progress. They are completed in the opposite order to show that finishing one does not disturb
// the other.
TEST(NVDatabaseWrapperJournal, TwoWritersOfOneSecondNeverShareAJournal) {
    LdbScene scene;
    NVDatabaseWrapper first, second;
    QString firstPath, secondPath;
    ASSERT_TRUE(first.initializeDatabaseAtPathFor1000(scene.folder, kUser, 0, nullptr, &firstPath));
    ASSERT_TRUE(second.initializeDatabaseAtPathFor1000(scene.folder, kUser, 0, nullptr, &secondPath));
    EXPECT_NE(firstPath, secondPath);
    ASSERT_TRUE(first.insertRecord(fileRow("\\one"), false, 0));
    ASSERT_TRUE(second.insertRecord(fileRow("\\two"), false, 0));
    ASSERT_TRUE(second.unInitializeDatabase());
    ASSERT_TRUE(first.unInitializeDatabase());
    ASSERT_TRUE(scene.merge());
    EXPECT_EQ(scene.masterPaths(), (QStringList{"\\one", "\\two"}));
}

TEST(NVDatabaseWrapperInitialize, ReportsFailureWhetherOrNotAnErrorIsAsked) {
    LdbScene scene;
    NVDatabaseWrapper wrapper;
    ASSERT_TRUE(wrapper.initializeDatabaseAtPath(scene.folder, kUser, 1));
    QString error;
    // Initializing a master is not repeatable: creating the table a second time fails rather than
    // reusing what is there. The call without an error pointer must give the same result.
    EXPECT_FALSE(wrapper.initializeDatabaseAtPath(scene.folder, kUser, 1, &error));
    EXPECT_EQ(error, "table FILE_TABLE already exists");
    EXPECT_FALSE(wrapper.initializeDatabaseAtPath(scene.folder, kUser, 1));

    // A file where the folder should be.
    QFile blocker(scene.root.path("blocked"));
    // A plain file named "blocked" makes it impossible to create "blocked/ldb", so both kinds of
    // database fail before any file exists.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const int listingCGI : {0, 1}) {
        // Cleared on each pass, so that a non-empty text can only come from the call that follows
        // and not from the previous kind of database.
        error.clear();
        EXPECT_FALSE(
            wrapper.initializeDatabaseAtPath(scene.root.path("blocked/ldb"), kUser, listingCGI, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(wrapper.initializeDatabaseAtPath(scene.root.path("blocked/ldb"), kUser, listingCGI));
        // A failed start must not leave a journal path behind, or the wrapper would appear to have
        // a journal in progress.
        EXPECT_EQ(wrapper.tempFilePath(), "");
    }
}

// FILE_TABLE takes 8 values and FILE_TABLE_TEMP takes 9, the extra one being the operation. The
// wrong counts lie one below and one above each of these.
TEST(NVDatabaseWrapperRecording, InsertValuesTakesExactlyTheTablesColumnCount) {
    LdbScene scene;
    NVDatabaseWrapper wrapper;
    ASSERT_TRUE(wrapper.initializeDatabaseAtPath(scene.folder, kUser, 1));
    const QVariantList nine = journalRow("\\p", "lmd", 1, false, "INSERT");
    const struct {
        const char* table;
        qsizetype count;
    } wrongCounts[] = {{"FILE_TABLE", 7}, {"FILE_TABLE", 9}, {"FILE_TABLE_TEMP", 8}, {"FILE_TABLE_TEMP", 10}};
    for (const auto& wrong : wrongCounts) {
        QVariantList row = nine;
        // Resizing to 10 pads the row with an invalid QVariant, while resizing to 7 or 8 cuts
        // values from its end.
        row.resize(wrong.count);
        QString error = "untouched";
        EXPECT_FALSE(wrapper.insertValues(row, wrong.table, &error)) << wrong.table << " " << wrong.count;
        // A wrong count returns false without writing to the error, so a caller that looks only at
        // the error text would miss this failure.
        EXPECT_EQ(error, "untouched") << wrong.table << " " << wrong.count;
    }
    QString error = "untouched";
    // insertRecord applies the same rule to its input: a file row has 8 values, and 7 are refused
    // before anything reaches the journal.
    EXPECT_FALSE(wrapper.insertRecord(fileRow("\\p").mid(0, 7), false, 0, &error));
    EXPECT_EQ(error, "untouched");

    ASSERT_TRUE(wrapper.insertValues(fileRow("\\p"), "FILE_TABLE", &error));
    // With the right count the statement does run, and now the error carries SQLite's own message.
    // FILEPATH is the primary key, so the same path cannot be inserted twice.
    EXPECT_FALSE(wrapper.insertValues(fileRow("\\p"), "FILE_TABLE", &error));
    EXPECT_EQ(error, "UNIQUE constraint failed: FILE_TABLE.FILEPATH");
}

// Shows the row that each recording method leaves in the journal. An insert takes an 8-value file
// row and places "INSERT" before the two local dates; a delete needs only the path and fills in
// the remaining columns itself.
TEST(NVDatabaseWrapperRecording, JournalRowsCarryTheirOperation) {
    LdbScene scene;
    const QString journal = scene.journal([](NVDatabaseWrapper& w) {
        ASSERT_TRUE(w.insertRecord(fileRow("\\ins", "d1", 5, "B", "S"), false, 0));
        ASSERT_TRUE(w.deleteRecord("\\del\\", false, 0));
        ASSERT_TRUE(w.updateRecord(journalRow("\\upd", "d2", 7, false, "UPDATE"), false, 0));
        // A rename has no column of its own for the new path; it travels in the date column,
        // FILE_LMD. That is why a scrambled rename has to scramble that column as well as
        // FILEPATH.
        ASSERT_TRUE(w.renameRecord(journalRow("\\old\\", "\\new\\", 0, true, "RENAME"), false, 0));
        ASSERT_TRUE(w.insertRecord(fileRow("\\Bob's"), true, 0));
        ASSERT_TRUE(w.renameRecord(journalRow("\\x", "\\y", 0, false, "RENAME"), true, 0));
    });
    const QString s = NVDatabaseWrapper::encryptPath("\\Bob's");
    const QList<QStringList> expected = {
        {"\\del\\", "NA", "0", "", "", "0", "DELETE", "", ""},
        {"\\ins", "d1", "5", "NA", "NA", "0", "INSERT", "B", "S"},
        {"\\old\\", "\\new\\", "0", "NA", "NA", "1", "RENAME", "NA", "NA"},
        {"\\upd", "d2", "7", "NA", "NA", "0", "UPDATE", "NA", "NA"},
        {NVDatabaseWrapper::encryptPath("\\x"), NVDatabaseWrapper::encryptPath("\\y"), "0", "NA", "NA", "0",
         "RENAME", "NA", "NA"},
        {s, "lmd", "1", "NA", "NA", "0", "INSERT", "NA", "NA"},
    };
    QList<QStringList> rows = rowsOf(journal, "FILE_TABLE_TEMP");
    // Both lists are sorted because the order in which the journal returns its rows is not part of
    // what is checked.
    std::sort(rows.begin(), rows.end());
    QList<QStringList> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(rows, sortedExpected);
}

// What a merge does to a master, by the paths it leaves. Every master row is a file record
// whose path is given; the journal is written through the wrapper.
TEST(NVDatabaseWrapperMerge, AppliesEachOperationToExactlyTheRowsItNames) {
    using Record = std::function<void(NVDatabaseWrapper&)>;
    // These helpers return the recording step instead of running it, so that the table of cases
    // can hold it and each case can replay it into a journal of its own.
    const auto del = [](const QString& path) {
        return Record([path](NVDatabaseWrapper& w) { ASSERT_TRUE(w.deleteRecord(path, false, 0)); });
    };
    // The folder flag, true here, makes a rename cover the rows below the path. With false, as in
    // renameFile, only the row with exactly that path changes.
    const auto renameFolder = [](const QString& from, const QString& to) {
        return Record([from, to](NVDatabaseWrapper& w) {
            ASSERT_TRUE(w.renameRecord(journalRow(from, to, 0, true, "RENAME"), false, 0));
        });
    };
    const auto renameFile = [](const QString& from, const QString& to) {
        return Record([from, to](NVDatabaseWrapper& w) {
            ASSERT_TRUE(w.renameRecord(journalRow(from, to, 0, false, "RENAME"), false, 0));
        });
    };
    const auto insert = [](const QStringList& paths) {
        return Record([paths](NVDatabaseWrapper& w) {
            for (const QString& path : paths)
                ASSERT_TRUE(w.insertRecord(fileRow(path), false, 0));
        });
    };
    // Both steps go into one journal, so a case built with this checks the order between kinds of
    // operation within a single merge, not the order between journals.
    const auto both = [](const Record& first, const Record& second) {
        return Record([first, second](NVDatabaseWrapper& w) {
            first(w);
            second(w);
        });
    };
    // Many cases pin down prefix matching. Deleting "\Docs\" takes "\Docs\" and all rows that
    // begin with it, but leaves "\Docs" and "\Docs2\b.txt", and "\docs\c.txt" because case counts.
    // SQLite's LIKE would by default ignore ASCII case and treat "_" and "%" as wildcards. A
    // rename changes only the start: "\A\x\A\y" becomes "\B\x\A\y", with the second "\A\"
    // untouched.
    const struct {
        const char* name;
        QStringList master;
        Record journal;
        QStringList after;
    } cases[] = {
        {"a folder delete removes the folder and everything below it, nothing beside it",
         {"\\Docs\\", "\\Docs\\a.txt", "\\Docs\\sub\\b.txt", "\\Docs2\\b.txt", "\\docs\\c.txt", "\\Docs"},
         del("\\Docs\\"),
         {"\\Docs", "\\Docs2\\b.txt", "\\docs\\c.txt"}},
        {"a file delete removes that row only",
         {"\\Docs\\", "\\Docs\\a.txt", "\\Docs\\a.txt.bak"},
         del("\\Docs\\a.txt"),
         {"\\Docs\\", "\\Docs\\a.txt.bak"}},
        {"\"_\" in a folder is no wildcard",
         {"\\a_b\\c", "\\axb\\c", "\\A_B\\c"},
         del("\\a_b\\"),
         {"\\A_B\\c", "\\axb\\c"}},
        {"\"%\" in a folder is no wildcard",
         {"\\50%\\y", "\\50x\\y", "\\500\\y"},
         del("\\50%\\"),
         {"\\500\\y", "\\50x\\y"}},
        {"a folder with an apostrophe is deleted",
         {"\\Bob's\\a", "\\Bob's\\b", "\\Bobs\\c"},
         del("\\Bob's\\"),
         {"\\Bobs\\c"}},
        {"a crafted name changes no other row", {"\\a", "\\b"}, del("\\a' OR '1'='1"), {"\\a", "\\b"}},
        {"a folder rename replaces only the leading path",
         {"\\A\\", "\\A\\x\\y", "\\A\\x\\A\\y", "\\A2\\z", "\\a\\q"},
         renameFolder("\\A\\", "\\B\\"),
         {"\\A2\\z", "\\B\\", "\\B\\x\\A\\y", "\\B\\x\\y", "\\a\\q"}},
        {"a folder given without its closing separator renames the same rows",
         {"\\A", "\\A\\x", "\\AB\\y"},
         renameFolder("\\A", "\\B"),
         {"\\AB\\y", "\\B", "\\B\\x"}},
        {"a folder rename with apostrophes and wildcard characters",
         {"\\Bob's 50%_\\a", "\\Bob's 50x_\\b"},
         renameFolder("\\Bob's 50%_\\", "\\Rob's\\"),
         {"\\Bob's 50x_\\b", "\\Rob's\\a"}},
        {"a file rename renames that row only",
         {"\\f.txt", "\\f.txt.bak"},
         renameFile("\\f.txt", "\\g.txt"),
         {"\\f.txt.bak", "\\g.txt"}},
        {"names are stored exactly as given",
         {},
         insert({"\\Bob's\\it's.txt", "\\50% off_now\\\u00fc \u65e5\u672c \u00e9.txt",
                 "\\ lead and trail \\x "}),
         {"\\ lead and trail \\x ", "\\50% off_now\\\u00fc \u65e5\u672c \u00e9.txt", "\\Bob's\\it's.txt"}},
        {"deletes come after inserts",
         {},
         both(insert({"\\D\\new.txt", "\\Dx\\keep.txt"}), del("\\D\\")),
         {"\\Dx\\keep.txt"}},
        {"renames come after inserts",
         {},
         both(insert({"\\E\\f"}), renameFolder("\\E\\", "\\F\\")),
         {"\\F\\f"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own scene, so no master or journal carries over from the case before.
        LdbScene scene;
        QList<QVariantList> master;
        for (const QString& path : c.master)
            master << fileRow(path);
        scene.listMaster(master);
        scene.journal(c.journal);
        ASSERT_TRUE(scene.merge());
        QStringList expected = c.after;
        // The lists are compared position by position, so the expected paths are put in ascending
        // order first and a case need not list them that way.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(scene.masterPaths(), expected);
    }
}

// An insert onto a listed path is not a replacement of the row. Replacing it would lose E1 and P1,
// which the journal's E2 and P2 must not overwrite.
TEST(NVDatabaseWrapperMerge, InsertOntoAnExistingPathUpdatesItsDatesAndSize) {
    LdbScene scene;
    // The old and new values differ in nearly every column, so each column of the result shows
    // whether it came from the master or from the journal.
    scene.listMaster({{"\\Docs\\a.txt", "old", 10, "E1", "P1", false, "backup-set date", "sync date"},
                      {"\\Docs\\b.txt", "old", 10, "E1", "P1", false, "backup-set date", "sync date"}});
    scene.journal([](NVDatabaseWrapper& w) {
        ASSERT_TRUE(
            w.insertRecord({"\\Docs\\a.txt", "new", 20, "E2", "P2", true, QVariant(), "new sync"}, false, 0));
        ASSERT_TRUE(w.insertRecord({"\\Docs\\b.txt", "new", 30, "E2", "P2", true, "NA", "NA"}, false, 0));
        // This path is not in the master, so the row is taken whole from the journal: E3, P3 and
        // the folder flag 1 are stored, and only the two null dates turn into "NA".
        ASSERT_TRUE(
            w.insertRecord({"\\Docs\\c.txt", "new", 40, "E3", "P3", true, QVariant(), QVariant()}, false, 0));
    });
    ASSERT_TRUE(scene.merge());
    // The encryption columns and the folder flag stay; a date the journal lacks becomes "NA",
    // and a journal's "NA" replaces the local dates, as a listing's insert does.
    EXPECT_EQ(scene.master(), (QList<QStringList>{
                                  texts("\\Docs\\a.txt", "new", "20", "E1", "P1", "0", "NA", "new sync"),
                                  texts("\\Docs\\b.txt", "new", "30", "E1", "P1", "0", "NA", "NA"),
                                  texts("\\Docs\\c.txt", "new", "40", "E3", "P3", "1", "NA", "NA"),
                              }));
}

// The order of operations shows in the result. If the rename ran first, "\G\x" would already be
// "\H\x", the update would find no row, and the date and size would stay "old" and 10.
TEST(NVDatabaseWrapperMerge, UpdateSetsDateAndSizeOnlyAndComesBeforeRename) {
    LdbScene scene;
    scene.listMaster({{"\\G\\x", "old", 10, "E", "P", false, "B", "S"}});
    scene.journal([](NVDatabaseWrapper& w) {
        // The folder flag is true here but 0 in the master. It must still be 0 after the merge, as
        // an update carries over nothing but date and size.
        ASSERT_TRUE(w.updateRecord(journalRow("\\G\\x", "new", 99, true, "UPDATE"), false, 0));
        // An update of a path the master does not list has no effect; it does not add the row.
        ASSERT_TRUE(w.updateRecord(journalRow("\\not listed", "new", 1, false, "UPDATE"), false, 0));
        ASSERT_TRUE(w.renameRecord(journalRow("\\G\\", "\\H\\", 0, true, "RENAME"), false, 0));
    });
    ASSERT_TRUE(scene.merge());
    EXPECT_EQ(scene.master(), QList<QStringList>{texts("\\H\\x", "new", "99", "E", "P", "0", "B", "S")});
}

// The rename collides with the existing "\g" and breaks the primary key. Only that row is skipped:
// "\f" keeps its name, "\h" from the same journal is still inserted, and the merge reports
// success.
TEST(NVDatabaseWrapperMerge, RowThatFailsOnItsOwnIsTracedAndTheRestCommitted) {
    LdbScene scene;
    scene.listMaster({fileRow("\\f"), fileRow("\\g")});
    scene.journal([](NVDatabaseWrapper& w) {
        ASSERT_TRUE(w.renameRecord(journalRow("\\f", "\\g", 0, false, "RENAME"), false, 0));
        ASSERT_TRUE(w.insertRecord(fileRow("\\h"), false, 0));
    });
    // The capture has to exist before the merge runs, since the trace line is the only sign of the
    // skipped row.
    TraceCapture trace;
    ASSERT_TRUE(scene.merge());
    EXPECT_EQ(scene.masterPaths(), (QStringList{"\\f", "\\g", "\\h"}));
    EXPECT_TRUE(trace.contains("RENAME of \"\\f\" skipped: UNIQUE constraint failed: FILE_TABLE.FILEPATH"))
        << trace.lines().join("\n").toStdString();
    // The journal is removed even though one of its rows was skipped, so that row is not tried
    // again by a later merge.
    EXPECT_EQ(filesIn(scene.folder), (QStringList{"bob.ib", "bob.ib.lock"}));
}

TEST(NVDatabaseWrapperMerge, SixColumnMasterGainsTheLocalDateColumns) {
    LdbScene scene;
    ASSERT_TRUE(QDir().mkpath(scene.folder));
    {
        // The inner block ends this connection's lifetime before the merge opens the same file.
        // The table is created by hand because initializing through the wrapper would give it all
        // eight columns.
        FMDatabase db(scene.masterPath());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate(
            "CREATE TABLE FILE_TABLE(FILEPATH char(1024) primary key,FILE_LMD char(256),"
            "FILE_SIZE __int64, ENC_METHOD char(3), ENC_PSWD char(300), FILE_OR_FOLDER bool)"));
        ASSERT_TRUE(db.executeUpdate("INSERT INTO FILE_TABLE VALUES(?,?,?,?,?,?)",
                                     {"\\old", "d", 3, "E", "P", false}));
    }
    scene.journal([](NVDatabaseWrapper& w) {
        ASSERT_TRUE(w.insertRecord(fileRow("\\new", "d", 4, "B", "S"), false, 0));
    });
    ASSERT_TRUE(scene.merge());
    // The merge adds BKSET_LMD and SYNC_DATE to the table. The row that was there before reads
    // "NA" in both, while the new row keeps the dates from its journal.
    EXPECT_EQ(scene.master(), (QList<QStringList>{texts("\\new", "d", "4", "NA", "NA", "0", "B", "S"),
                                                  texts("\\old", "d", "3", "E", "P", "0", "NA", "NA")}));
}

TEST(NVDatabaseWrapperMerge, MasterBecomesPrivateAndIsCreatedWhenMissing) {
    LdbScene scene;
    scene.journal([](NVDatabaseWrapper& w) { ASSERT_TRUE(w.insertRecord(fileRow("\\a"), false, 0)); });
    ASSERT_TRUE(scene.merge());
    EXPECT_EQ(scene.masterPaths(), QStringList{"\\a"});
    // The mode becomes 0646, readable by the group and both readable and writable by others. The
    // next merge must bring it back to 0600, so the mode is enforced on an existing master and not
    // just at its creation.
    ASSERT_TRUE(QFile::setPermissions(scene.masterPath(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ReadOther | QFile::WriteOther |
                                                              QFile::ReadGroup));
    scene.journal([](NVDatabaseWrapper& w) { ASSERT_TRUE(w.insertRecord(fileRow("\\b"), false, 0)); });
    ASSERT_TRUE(scene.merge());
    EXPECT_EQ(modeOf(scene.masterPath()), 0600u);
}

// A ".progress" journal may hold only part of its operations, so a cleanup has to pass over it.
// Applying this one would have deleted "\kept".
TEST(NVDatabaseWrapperCleanup, NeverMergesAJournalStillBeingWritten) {
    LdbScene scene;
    scene.listMaster({fileRow("\\kept")});
    QString progress;
    {
        // The writer is destroyed without unInitializeDatabase, so the file keeps its ".progress"
        // name, as it would if the writing process had ended early.
        NVDatabaseWrapper writer;
        ASSERT_TRUE(writer.initializeDatabaseAtPathFor1000(scene.folder, kUser, 0, nullptr, &progress));
        ASSERT_TRUE(writer.deleteRecord("\\kept", false, 0));
        // The writer stops without completing the journal.
    }
    // With no completed journal in the folder the merge reports false, and the master is left
    // unchanged.
    EXPECT_FALSE(scene.merge());
    EXPECT_TRUE(QFileInfo::exists(progress));
    EXPECT_EQ(scene.masterPaths(), QStringList{"\\kept"});
}

TEST(NVDatabaseWrapperCleanup, KeepsAJournalItCannotReadAndMergesTheOthers) {
    LdbScene scene;
    ASSERT_TRUE(QDir().mkpath(scene.folder));
    // Both bad journals are dated before the good one, so they come first in merge order, and the
    // merge has to get past them to reach it.
    const QString garbage = scene.folder + "/2026-01-01 00:00:00 +0000.ibt";
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    }
    const QString foreign = scene.folder + "/2026-01-01 00:00:01 +0000.ibt";
    {
        // This one is a valid SQLite database with the right table name but only two of the nine
        // columns, so it opens and fails later than the garbage file does.
        FMDatabase db(foreign);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate(
            "CREATE TABLE FILE_TABLE_TEMP(FILEPATH char(1024) primary key, FILE_LMD char(256))"));
    }
    scene.journal([](NVDatabaseWrapper& w) { ASSERT_TRUE(w.insertRecord(fileRow("\\good"), false, 0)); });

    TraceCapture trace;
    QString error;
    // The result is true because one journal was merged, yet the error is filled in for those that
    // were not. A caller therefore cannot take a true result to mean that every journal was
    // applied.
    EXPECT_TRUE(scene.merge(&error));
    EXPECT_EQ(scene.masterPaths(), QStringList{"\\good"});
    EXPECT_EQ(filesIn(scene.folder), (QStringList{"2026-01-01 00:00:00 +0000.ibt",
                                                  "2026-01-01 00:00:01 +0000.ibt", "bob.ib", "bob.ib.lock"}));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(trace.contains(garbage + " cannot be read (file is not a database); it is kept"))
        << trace.lines().join("\n").toStdString();
    EXPECT_TRUE(trace.contains(foreign + " cannot be read")) << trace.lines().join("\n").toStdString();
}

// The journals are the only record of these changes, so they may be removed only after the master
// has taken them. A failure to open the master must leave both in place for the next attempt.
TEST(NVDatabaseWrapperCleanup, KeepsEveryJournalWhileTheMasterCannotTakeThem) {
    LdbScene scene;
    const QString first =
        scene.journal([](NVDatabaseWrapper& w) { ASSERT_TRUE(w.insertRecord(fileRow("\\a"), false, 0)); });
    const QString second =
        scene.journal([](NVDatabaseWrapper& w) { ASSERT_TRUE(w.deleteRecord("\\a", false, 0)); });
    ASSERT_TRUE(QDir().mkpath(scene.masterPath())); // a folder where the master should be

    TraceCapture trace;
    QString error;
    EXPECT_FALSE(scene.merge(&error));
    EXPECT_EQ(error, "unable to open database file");
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_TRUE(trace.contains("the journals are kept")) << trace.lines().join("\n").toStdString();

    // Once the master can take them, both are merged in their order.
    ASSERT_TRUE(QDir().rmdir(scene.masterPath()));
    ASSERT_TRUE(scene.merge());
    // An empty master proves the order: the first journal inserts "\a" and the second deletes it.
    // Merged the other way round, the delete would find nothing and "\a" would remain.
    EXPECT_EQ(scene.masterPaths(), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
}

// A merge also searches subfolders and applies what it finds there to the master of the folder it
// was called for.
TEST(NVDatabaseWrapperCleanup, MergesJournalsInFoldersBelow) {
    LdbScene scene;
    scene.journal([](NVDatabaseWrapper& w) { ASSERT_TRUE(w.insertRecord(fileRow("\\top"), false, 0)); });
    NVDatabaseWrapper wrapper;
    QString below;
    ASSERT_TRUE(
        wrapper.initializeDatabaseAtPathFor1000(scene.folder + "/engine2", kUser, 0, nullptr, &below));
    ASSERT_TRUE(wrapper.insertRecord(fileRow("\\below"), false, 0));
    ASSERT_TRUE(wrapper.unInitializeDatabase());
    ASSERT_TRUE(scene.merge());
    EXPECT_EQ(scene.masterPaths(), (QStringList{"\\below", "\\top"}));
    // The subfolder ends up without files: its journal was removed after merging, and no second
    // master was created in it.
    EXPECT_EQ(QDir(scene.folder + "/engine2").entryList(QDir::Files), QStringList{});
}

// The sizes are distinct powers of two, apart from the folder's own 0, so a sum shows exactly
// which rows were counted. "\Docs" gives 3 = 1 + 2 over three rows, because the row "\Docs\"
// counts with size 0. Treating "_" as a wildcard would give 48 for "\a_b" instead of 16, and the
// empty folder name covers all eight rows, 127.
TEST(NVDatabaseWrapperQuestions, FolderSizeCountsExactlyTheRowsBelowTheFolder) {
    LdbScene scene;
    scene.listMaster({fileRow("\\Docs\\", "d", 0, "NA", "NA", true), fileRow("\\Docs\\a", "d", 1),
                      fileRow("\\Docs\\sub\\b", "d", 2), fileRow("\\Docs2\\c", "d", 4),
                      fileRow("\\docs\\d", "d", 8), fileRow("\\a_b\\x", "d", 16),
                      fileRow("\\axb\\y", "d", 32), fileRow("\\Docs", "d", 64)});
    const struct {
        const char* folder;
        double size;
        qint64 count;
    } cases[] = {
        {"\\Docs", 3, 3}, {"\\Docs\\", 3, 3},  {"\\Docs\\sub", 2, 1},
        {"\\a_b", 16, 1}, {"\\nothing", 0, 0}, {"", 127, 8},
    };
    for (const auto& c : cases) {
        NVDatabaseWrapper wrapper;
        qint64 count = -1;
        QString error = "untouched";
        EXPECT_EQ(wrapper.getFolderSize(scene.folder, c.folder, &count, kUser, false, &error), c.size)
            << c.folder;
        EXPECT_EQ(count, c.count) << c.folder;
        // Success leaves the error as it was, so the text is meaningful only if the caller cleared
        // it beforehand.
        EXPECT_EQ(error, "untouched");
        // The folder may be given with a closing slash, and the count pointer may be null when
        // only the size is wanted.
        EXPECT_EQ(wrapper.getFolderSize(scene.folder + "/", c.folder, nullptr, kUser, false), c.size)
            << c.folder;
        // Each question opens the master and closes it again, so the wrapper holds no connection
        // between calls.
        EXPECT_EQ(wrapper.dataBaseHandle(), nullptr);
    }
    NVDatabaseWrapper wrapper;
    EXPECT_EQ(wrapper.usedQuotaForUser(kUser, scene.folder, kUser, "", false), 127);
    EXPECT_EQ(wrapper.dataBaseHandle(), nullptr);
}

// SQLite by default creates a missing file when it opens a database, so a plain open would leave
// an empty master behind. The answer is 0 for a missing master just as for an empty one, and the
// error text is what tells them apart.
TEST(NVDatabaseWrapperQuestions, MissingMasterAnswersZeroAndIsNotCreated) {
    LdbScene scene;
    ASSERT_TRUE(QDir().mkpath(scene.folder));
    NVDatabaseWrapper wrapper;
    QString error;
    qint64 count = -1;
    EXPECT_EQ(wrapper.usedQuotaForUser(kUser, scene.folder, kUser, "", false, &error), 0);
    EXPECT_EQ(error, "unable to open database file");
    error.clear();
    EXPECT_EQ(wrapper.getFolderSize(scene.folder, "\\Docs", &count, kUser, false, &error), 0);
    // The count started at -1, so 0 shows that it is written even when the master cannot be
    // opened.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(error, "unable to open database file");
    EXPECT_FALSE(wrapper.vacuum("", scene.folder, kUser));
    EXPECT_FALSE(QFileInfo::exists(scene.masterPath()));
}

TEST(NVDatabaseWrapperQuestions, VacuumRunsOnTheMasterOfASubfolder) {
    LdbScene scene;
    const QString sub = scene.folder + "/merge";
    NVDatabaseWrapper writer;
    ASSERT_TRUE(writer.initializeDatabaseAtPath(sub, kUser, 1));
    // One transaction around the 200 inserts spares a commit to disk for each row.
    ASSERT_TRUE(writer.beginTransaction());
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(writer.insertRecord(fileRow(QString("\\f%1").arg(i), QString(500, 'x')), false, 1));
    ASSERT_TRUE(writer.commitTransaction());
    // Every row was made with the default size of 1, so this empties the table. SQLite normally
    // keeps the freed pages in the file, which therefore stays large until a vacuum rebuilds it.
    ASSERT_TRUE(writer.performUpdate("DELETE FROM FILE_TABLE WHERE FILE_SIZE = ?", {1}));
    // Closed before the size is read, so that the writer has finished with the file when the
    // vacuum runs through another wrapper.
    ASSERT_TRUE(writer.closeDatabase());
    const qint64 before = QFileInfo(sub + "/bob.ib").size();
    NVDatabaseWrapper wrapper;
    ASSERT_TRUE(wrapper.vacuum("merge", scene.folder, kUser));
    EXPECT_LT(QFileInfo(sub + "/bob.ib").size(), before);
}

// Unlike deletes and folder sizes, a search ignores the case of ASCII letters: "\docs\A.TXT" finds
// "\Docs\a.txt". The pattern has to match the whole path, so "\Docs\a" without a star finds
// nothing, and "%", "_" and "^" stand for themselves.
TEST(NVDatabaseWrapperSearch, StarIsTheOnlyWildcard) {
    LdbScene scene;
    scene.listMaster({fileRow("\\Docs\\", "d0", 0, "NA", "NA", true), fileRow("\\Docs\\a.txt", "d1", 11),
                      fileRow("\\Docs\\50% off.TXT", "d2", 22), fileRow("\\Docs\\a_b.txt", "d3", 33),
                      fileRow("\\Docs\\axb.txt", "d4", 44), fileRow("\\Other\\^x", "d5", 55)});
    const struct {
        const char* pattern;
        QStringList found;
    } cases[] = {
        {"*",
         {"\\Docs\\", "\\Docs\\50% off.TXT", "\\Docs\\a.txt", "\\Docs\\a_b.txt", "\\Docs\\axb.txt",
          "\\Other\\^x"}},
        {"\\Docs\\*.txt", {"\\Docs\\50% off.TXT", "\\Docs\\a.txt", "\\Docs\\a_b.txt", "\\Docs\\axb.txt"}},
        {"*a_b*", {"\\Docs\\a_b.txt"}},
        {"*50%*", {"\\Docs\\50% off.TXT"}},
        {"*^*", {"\\Other\\^x"}},
        {"*%*", {"\\Docs\\50% off.TXT"}},
        {"\\docs\\A.TXT", {"\\Docs\\a.txt"}},
        {"\\Docs\\a", {}},
        {"*'*", {}},
    };
    NVDatabaseWrapper wrapper;
    ASSERT_TRUE(wrapper.openDatabaseAtPath(scene.folder, "bob.ib"));
    for (const auto& c : cases) {
        QStringList found;
        QString path, date, size, error;
        bool isFolder = true;
        // findFirst starts the search and findNext steps through it with the same arguments. The
        // end is reported like a failure, false with "No Records", so that text follows the last
        // hit as well as a search without hits.
        for (bool more = wrapper.findFirst(c.pattern, "", &path, &date, &size, &isFolder, false, &error);
             more; more = wrapper.findNext(c.pattern, "", &path, &date, &size, &isFolder, false, &error))
            found << path;
        EXPECT_EQ(found, c.found) << c.pattern;
        EXPECT_EQ(error, "No Records") << c.pattern;
    }
    QString path, date, size;
    bool isFolder = false;
    ASSERT_TRUE(wrapper.findFirst("\\Docs\\a.*", "", &path, &date, &size, &isFolder, false));
    EXPECT_EQ(QStringList({path, date, size}), QStringList({"\\Docs\\a.txt", "d1", "11"}));
    EXPECT_FALSE(isFolder);
    // A new findFirst starts over even though the previous search was not read to its end. The
    // flag is false from the row before, so true must come from this one.
    ASSERT_TRUE(wrapper.findFirst("\\Docs\\", "", &path, &date, &size, &isFolder, false));
    EXPECT_TRUE(isFolder);
}

// Without an open database these calls return false, including a findNext that no findFirst came
// before.
TEST(NVDatabaseWrapperSearch, NeedsAnOpenConnection) {
    LdbScene scene;
    NVDatabaseWrapper wrapper;
    QString path, date, size, error;
    bool isFolder = false;
    EXPECT_FALSE(wrapper.findFirst("*", "", &path, &date, &size, &isFolder, false, &error));
    EXPECT_FALSE(wrapper.findNext("*", "", &path, &date, &size, &isFolder, false, &error));
    EXPECT_FALSE(wrapper.isGoodConnection());
    EXPECT_FALSE(wrapper.beginTransaction());
}

// Each character moves up by 63, so "a" (0x61) becomes 0xA0. 0xFFC1 would reach 0x10000 and wraps
// to 0. 0xD7C1 would land on 0xD800, the first surrogate, and goes to 0xE000 instead. Characters
// above 0xFFFF move as whole code points and wrap within their own range: 0x10FFFF becomes
// 0x1003E.
TEST(NVDatabaseWrapperPaths, ScramblingShiftsEveryCharacterButTheSeparatorsAndApostrophe) {
    const struct {
        QString plain;
        QString scrambled;
    } cases[] = {
        {"", ""},
        {"\\/'", "\\/'"},
        {"a", QString(QChar(0x61 + 63))},
        {"\\Bob's/x", QString("\\") + QChar('B' + 63) + QChar('o' + 63) + QChar('b' + 63) + "'" +
                          QChar('s' + 63) + "/" + QChar('x' + 63)},
        {QString(QChar(0xFFC1)), QString(QChar(0))},
        // Shifts that would land on or leave half of a surrogate pair skip the surrogate block.
        {QString(QChar(0xD7C1)), QString(QChar(0xE000))},
        {QString(QChar(0xE000)), QString(QChar(0xE03F))},
        {QString::fromUcs4(U"\U0001F3E0"), QString::fromUcs4(U"\U0001F41F")},
        {QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"\U0001F63F")},
        {QString::fromUcs4(U"\U0010FFFF"), QString::fromUcs4(U"\U0001003E")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NVDatabaseWrapper::encryptPath(c.plain), c.scrambled) << c.plain.toStdString();
        EXPECT_EQ(NVDatabaseWrapper::decryptPath(c.scrambled), c.plain) << c.plain.toStdString();
    }
    for (const QString& text :
         {QString("\\Users\\bob\\Docs\\r\u00e9sum\u00e9 50%_x.txt"),
          QString("\\\u65e5\u672c\u8a9e\\\U0001F600 \u00fc.txt"), QString("C:\\x y\\'q'"),
          QString("\\home\\\U0001F3E0\\\ud7ff\ufffd\U000E0001.txt")}) {
        const QString scrambled = NVDatabaseWrapper::encryptPath(text);
        // The length in UTF-16 units stays the same, because no character changes between one unit
        // and a surrogate pair.
        EXPECT_EQ(scrambled.size(), text.size());
        EXPECT_NE(scrambled, text);
        EXPECT_EQ(NVDatabaseWrapper::decryptPath(scrambled), text);
    }
}

// A scrambled path goes through a journal and a merge and reads back as the path recorded.
TEST(NVDatabaseWrapperPaths, ScrambledPathsSurviveStorage) {
    LdbScene scene;
    const QString path =
        QString("\\Users\\bob\\\u65e5\u672c\\Bob's \U0001F600 \U0001F3E0 r\u00e9sum\u00e9.txt");
    scene.journal([&path](NVDatabaseWrapper& w) { ASSERT_TRUE(w.insertRecord(fileRow(path), true, 0)); });
    ASSERT_TRUE(scene.merge());
    // Must be an ASSERT, since first() on an empty list is not allowed. The master holds the path
    // in scrambled form, so it has to be decrypted before the comparison.
    ASSERT_EQ(scene.masterPaths().size(), 1);
    EXPECT_EQ(NVDatabaseWrapper::decryptPath(scene.masterPaths().first()), path);
}

TEST(NVDatabaseWrapperConnection, OpensTheJournalBeingWrittenAndPassesThrough) {
    LdbScene scene;
    NVDatabaseWrapper writer;
    ASSERT_TRUE(writer.initializeDatabaseAtPath(scene.folder, kUser, 0));
    ASSERT_TRUE(writer.insertRecord(fileRow("\\a", "d", 5), false, 0));
    // Closing is not completing: the connection ends, but the journal keeps its ".progress" name
    // and can be opened again to go on recording.
    ASSERT_TRUE(writer.closeDatabase());
    EXPECT_FALSE(writer.isGoodConnection());

    // A null file name selects the journal this wrapper is writing; the search test passes
    // "bob.ib" to open the master instead.
    ASSERT_TRUE(writer.openDatabaseAtPath(scene.folder, QString()));
    EXPECT_TRUE(writer.isGoodConnection());
    EXPECT_EQ(writer.intForQuery("SELECT FILE_SIZE FROM FILE_TABLE_TEMP WHERE FILEPATH = ?", {"\\a"}), 5);
    EXPECT_EQ(writer.doubleForQuery("SELECT SUM(FILE_SIZE) FROM FILE_TABLE_TEMP"), 5.0);
    std::unique_ptr<FMResultSet> rs = writer.performQuery("SELECT OPERATION_TYPE FROM FILE_TABLE_TEMP");
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->stringForColumnIndex(0), "INSERT");
    // Releases the query before the connection is used further, so that no unfinished read is left
    // on it when the journal is completed.
    rs.reset();
    EXPECT_FALSE(writer.performUpdate("no such statement"));
    EXPECT_EQ(writer.lastErrorMessage(), "near \"no\": syntax error");
    // Statements of the wrapper's own still run after a caller's.
    EXPECT_TRUE(writer.insertRecord(fileRow("\\b"), false, 0));
    // Completion still works after the close and reopen, so the wrapper must have kept the
    // journal's path in between.
    ASSERT_TRUE(writer.unInitializeDatabase());
    EXPECT_EQ(filesIn(scene.folder), QStringList{kDate + ".ibt"});
}
