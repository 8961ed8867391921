// A server listing merged into the file-list database, against the sqlite3 shell.
//
// Both sides start from the same master of NV_BENCH_RECORDS rows (default 1,000,000; every
// other row carries local columns: a backup-set time and a sync date) and the same listing of
// as many files, in 1000 folders of 1000. Ours: the listing text is read in 16384-byte chunks by
// LDBListingParser, written into a fresh database by LDBListingMerge, which then carries the old
// master's local columns over and renames the fresh database into the master's place. The
// shell: Debian's sqlite3, run as a child with an argument list, imports the same rows from CSV
// into a fresh table, attaches the old master and carries the same columns over with one
// UPDATE ... FROM. The program prints both times, the ratio ours/shell, and whether both
// masters came out the same.
#include "EngineFileJournal.h"
#include "LDBListingMerge.h"
#include "LDBListingParser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr char kUser[] = "bench";
constexpr int kFilesPerFolder = 1000;

int recordCount() {
    const QByteArray value = qgetenv("NV_BENCH_RECORDS");
    const int count = value.isEmpty() ? 1000000 : value.toInt();
    return count > 0 ? count : 1000000;
}

QString folderPath(int index) {
    return QString::asprintf("/Users/bench/Documents/Folder%04d", index / kFilesPerFolder);
}
QString fileName(int index) {
    return QString::asprintf("file %07d.txt", index);
}
qint64 recordSize(int index) {
    return 1000 + qint64(index) * 7 % 100000;
}

bool runSql(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
    sqlite3_free(message);
    return false;
}

bool writeOldMaster(const QString& path, int records) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    bool ok = runSql(db, "CREATE TABLE FILE_TABLE(FILEPATH char(1024) primary key,FILE_LMD char(256),"
                         "FILE_SIZE __int64, ENC_METHOD char(3), ENC_PSWD char(300), FILE_OR_FOLDER bool, "
                         "BKSET_LMD char(50), SYNC_DATE char(50))") &&
              runSql(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO FILE_TABLE VALUES(?,?,?,?,?,?,?,?)", -1, &insert,
                                  nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < records; ++i) {
        const QByteArray path =
            EngineFileJournal::databasePath(folderPath(i) + "/" + fileName(i), QString()).toUtf8();
        const bool local = i % 2 == 0;
        sqlite3_bind_text(insert, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, "2025-01-01 00:00:00 +0000", -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 3, recordSize(i) / 2);
        sqlite3_bind_text(insert, 4, "NA", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, "NA", -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 6, 0);
        sqlite3_bind_text(insert, 7, local ? "2025-01-02" : "NA", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, local ? "2025-01-03" : "NA", -1, SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && runSql(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

// The same files as the server's listing text and as the shell's CSV rows.
bool writeInputs(const QString& listingPath, const QString& csvPath, int records) {
    QFile listing(listingPath);
    QFile csv(csvPath);
    if (!listing.open(QIODevice::WriteOnly) || !csv.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    QByteArray rows;
    for (int i = 0; i < records; ++i) {
        if (i % kFilesPerFolder == 0)
            text += (i == 0 ? "" : "\n") + ("/srv/acct/u/bench" + folderPath(i)).toUtf8() + ":\ntotal 0\n";
        text += "-rw-r--r-- 1 bench staff " + QByteArray::number(recordSize(i)) +
                " 2026-12-09 08:30:02.000000000 +0000 " + fileName(i).toUtf8() + "\n";
        rows += "\"" +
                EngineFileJournal::databasePath(folderPath(i) + "/" + fileName(i), QString()).toUtf8() +
                "\",2026-12-09," + QByteArray::number(recordSize(i)) + ",NA,NA,0,NA,NA\n";
        if (text.size() > (1 << 20)) {
            listing.write(text);
            csv.write(rows);
            text.clear();
            rows.clear();
        }
    }
    listing.write(text);
    csv.write(rows);
    return listing.flush() && csv.flush();
}

QByteArray summarize(const QString& path, qint64* rowCount) {
    sqlite3* db = nullptr;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    *rowCount = 0;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT * FROM FILE_TABLE ORDER BY FILEPATH", -1, &rows, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(rows) == SQLITE_ROW) {
                ++*rowCount;
                for (int column = 0; column < sqlite3_column_count(rows); ++column) {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, column));
                    hash.addData(QByteArrayView(text ? text : "<null>"));
                    hash.addData(QByteArrayView("\x1f", 1));
                }
            }
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return hash.result().toHex();
}

struct Scene {
    QTemporaryDir dir;
    int records = recordCount();
    QString oldMaster = dir.filePath("old.ib");
    QString listing = dir.filePath("filelist_final.ldb");
    QString csv = dir.filePath("rows.csv");
    std::optional<double> oursSeconds, oursParseSeconds, shellSeconds;
    QByteArray oursDigest, shellDigest;
    qint64 oursRows = 0, shellRows = 0;

    Scene() {
        if (!writeOldMaster(oldMaster, records) || !writeInputs(listing, csv, records)) {
            std::fprintf(stderr, "listing_merge: cannot prepare the data in %s\n", qPrintable(dir.path()));
            std::exit(2);
        }
    }
    QString masterIn(const QString& name) const {
        const QString folder = dir.filePath(name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + "/Listing");
        QFile::copy(oldMaster, folder + "/" + kUser + ".ib");
        return folder + "/" + kUser + ".ib";
    }
};

Scene& scene() {
    static Scene instance;
    return instance;
}

void BM_OursParseAndMerge(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        const QString master = s.masterIn("ours");
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        LDBListingMerge merge(QFileInfo(master).path() + "/Listing", kUser, master);
        QString error;
        bool ok = merge.createFreshDatabase(&error);
        LDBListingParser parser([&merge](const QList<LDBListingParser::Record>& records) {
            return merge.writeCGIListedFiles(records);
        });
        QFile file(s.listing);
        ok = ok && file.open(QIODevice::ReadOnly);
        while (ok) {
            const QByteArray chunk = file.read(16384);
            if (chunk.isEmpty())
                break;
            ok = parser.didReadData(chunk);
        }
        ok = ok && parser.finish() && merge.finishFreshDatabase(&error);
        const double parseSeconds = double(timer.nsecsElapsed()) / 1e9;
        ok = ok && merge.replaceMaster(&error);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!ok) {
            state.SkipWithError(qPrintable("listing merge failed: " + error));
            break;
        }
        state.SetIterationTime(seconds);
        s.oursSeconds = seconds;
        s.oursParseSeconds = parseSeconds;

        state.PauseTiming();
        s.oursDigest = summarize(master, &s.oursRows);
        state.ResumeTiming();
    }
}

void BM_Sqlite3ShellImportAndJoin(benchmark::State& state) {
    Scene& s = scene();
    const QString shell = QStandardPaths::findExecutable("sqlite3");
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString master = s.masterIn("shell");
        const QString fresh = QFileInfo(master).path() + "/Listing/" + kUser + ".ib";
        QString attached = master;
        attached.replace('\'', "''");
        const QStringList arguments = {
            fresh,
            "CREATE TABLE FILE_TABLE(FILEPATH char(1024) primary key,FILE_LMD char(256),FILE_SIZE __int64, "
            "ENC_METHOD char(3), ENC_PSWD char(300), FILE_OR_FOLDER bool, BKSET_LMD char(50), SYNC_DATE "
            "char(50))",
            ".import --csv " + s.csv + " FILE_TABLE",
            QString("ATTACH '%1' AS old").arg(attached),
            "BEGIN; UPDATE main.FILE_TABLE SET FILE_LMD = o.FILE_LMD, FILE_SIZE = o.FILE_SIZE, BKSET_LMD = "
            "o.BKSET_LMD, SYNC_DATE = o.SYNC_DATE FROM old.FILE_TABLE AS o WHERE main.FILE_TABLE.FILEPATH = "
            "o.FILEPATH AND (o.ENC_PSWD <> 'NA' OR o.BKSET_LMD <> 'NA' OR o.SYNC_DATE <> 'NA'); COMMIT;",
        };
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.setProgram(shell);
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start();
        const bool finished = process.waitForFinished(-1);
        const bool renamed = finished && QFile::remove(master) && QFile::rename(fresh, master);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!renamed || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            state.SkipWithError(
                qPrintable("sqlite3 failed: " + QString::fromLocal8Bit(process.readAllStandardError())));
            break;
        }
        state.SetIterationTime(seconds);
        s.shellSeconds = seconds;

        state.PauseTiming();
        s.shellDigest = summarize(master, &s.shellRows);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_OursParseAndMerge)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3ShellImportAndJoin)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Scene& s = scene();
    if (!s.oursSeconds || !s.shellSeconds) {
        std::printf("listing_merge: both sides must run to give a ratio\n");
        return 1;
    }
    std::printf("\nlisting_merge: %d listed files, %d rows in the old master\n", s.records, s.records);
    std::printf("  ours  (parse + fresh database + carry-over + rename): %8.3f s  (parse and write %.3f s)\n",
                *s.oursSeconds, *s.oursParseSeconds);
    std::printf("  shell (sqlite3 .import + UPDATE ... FROM):            %8.3f s\n", *s.shellSeconds);
    std::printf("  ratio ours/shell: %.2f (goal: at or under 1.50)\n", *s.oursSeconds / *s.shellSeconds);
    const bool same = s.oursDigest == s.shellDigest && s.oursRows == s.records;
    std::printf("  masters after the merge: %lld rows, %s\n", static_cast<long long>(s.oursRows),
                same ? "identical on both sides" : "DIFFERENT");
    return same ? 0 : 1;
}
