// Journal writes and merges of the file-list database against the sqlite3 shell.
//
// Both sides start from the same master (every other path of the run already listed, with local
// dates) and record the same file records (NV_BENCH_RECORDS, default 1,000,000) as INSERT
// operations. Ours: NVDatabaseWrapper writes a journal (one transaction), completes it and
// merges it into the master (cleanupDatabaseAtPath). The shell: Debian's sqlite3, run as a
// child with an argument list, imports the same rows from CSV into an equal journal table and
// merges them with one INSERT ... ON CONFLICT DO UPDATE into the attached master. The program
// prints both times, the ratio ours/shell, and whether both masters came out the same.
#include "NVDatabaseWrapper.h"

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
constexpr char kFileDate[] = "2026-12-09 08:30:02 +0000";

int recordCount() {
    const QByteArray value = qgetenv("NV_BENCH_RECORDS");
    const int count = value.isEmpty() ? 1000000 : value.toInt();
    return count > 0 ? count : 1000000;
}

// Server paths in the order a walk of the backup set meets them: 1000 files a folder.
QString recordPath(int index) {
    return QString::asprintf("\\Users\\bench\\Documents\\Folder%04d\\file %07d.txt", index / 1000, index);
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

// The master before the merge: every even record listed earlier with an older date and size
// and local dates.
bool writeStartingMaster(const QString& path, int records) {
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
    for (int i = 0; ok && i < records; i += 2) {
        const QByteArray path = recordPath(i).toUtf8();
        sqlite3_bind_text(insert, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, "2025-01-01 00:00:00 +0000", -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 3, recordSize(i) / 2);
        sqlite3_bind_text(insert, 4, "NA", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, "NA", -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 6, 0);
        sqlite3_bind_text(insert, 7, "2025-01-02", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, "2025-01-03", -1, SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && runSql(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

QString csvField(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The shell's input: the journal rows as CSV in the column order of FILE_TABLE_TEMP.
bool writeCsv(const QString& path, const QStringList& paths) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    for (int i = 0; i < paths.size(); ++i) {
        block +=
            (csvField(paths.at(i)) + QLatin1Char(',') + csvField(QLatin1String(kFileDate)) +
             QLatin1Char(',') + QString::number(recordSize(i)) + QLatin1String(",NA,NA,0,INSERT,NA,NA\n"))
                .toUtf8();
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return file.flush();
}

struct MasterSummary {
    qint64 rows = 0;
    QByteArray digest;
    bool operator==(const MasterSummary& other) const { return rows == other.rows && digest == other.digest; }
};

MasterSummary summarize(const QString& path) {
    MasterSummary summary;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return summary;
    }
    sqlite3_stmt* rows = nullptr;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (sqlite3_prepare_v2(db, "SELECT * FROM FILE_TABLE ORDER BY FILEPATH", -1, &rows, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(rows) == SQLITE_ROW) {
            ++summary.rows;
            for (int column = 0; column < sqlite3_column_count(rows); ++column) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, column));
                hash.addData(QByteArrayView(text ? text : "<null>"));
                hash.addData(QByteArrayView("\x1f", 1));
            }
        }
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    summary.digest = hash.result().toHex();
    return summary;
}

struct Scene {
    QTemporaryDir dir;
    int records = recordCount();
    QStringList paths;
    QString startingMaster;
    QString csv;
    std::optional<double> oursSeconds, oursWriteSeconds, shellSeconds;
    MasterSummary oursResult, shellResult;

    Scene() {
        paths.reserve(records);
        for (int i = 0; i < records; ++i)
            paths << recordPath(i);
        startingMaster = dir.filePath(QStringLiteral("start.ib"));
        csv = dir.filePath(QStringLiteral("rows.csv"));
        if (!writeStartingMaster(startingMaster, records) || !writeCsv(csv, paths)) {
            std::fprintf(stderr, "journal_merge: cannot prepare the data in %s\n", qPrintable(dir.path()));
            std::exit(2);
        }
    }

    QString freshFolder(const QString& name) const {
        const QString folder = dir.filePath(name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile::copy(startingMaster, folder + QLatin1Char('/') + QLatin1String(kUser) + QLatin1String(".ib"));
        return folder;
    }
};

Scene& scene() {
    static Scene instance;
    return instance;
}

void BM_OursWriteAndMerge(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = s.freshFolder(QStringLiteral("ours"));
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        NVDatabaseWrapper wrapper;
        QString error;
        bool ok = wrapper.initializeDatabaseAtPath(folder, QLatin1String(kUser), 0, &error) &&
                  wrapper.beginTransaction();
        for (int i = 0; ok && i < s.records; ++i)
            ok = wrapper.insertRecord({s.paths.at(i), QLatin1String(kFileDate), recordSize(i),
                                       QStringLiteral("NA"), QStringLiteral("NA"), false,
                                       QStringLiteral("NA"), QStringLiteral("NA")},
                                      false, 0, &error);
        ok = ok && wrapper.commitTransaction() && wrapper.unInitializeDatabase(&error);
        const double writeSeconds = double(timer.nsecsElapsed()) / 1e9;
        ok = ok && wrapper.cleanupDatabaseAtPath(folder, QLatin1String(kUser), &error);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!ok) {
            state.SkipWithError(qPrintable(QStringLiteral("wrapper failed: ") + error));
            break;
        }
        state.SetIterationTime(seconds);
        s.oursSeconds = seconds;
        s.oursWriteSeconds = writeSeconds;

        state.PauseTiming();
        s.oursResult = summarize(folder + QLatin1Char('/') + QLatin1String(kUser) + QLatin1String(".ib"));
        state.ResumeTiming();
    }
    state.counters["records"] = s.records;
}

void BM_Sqlite3ShellImportAndMerge(benchmark::State& state) {
    Scene& s = scene();
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = s.freshFolder(QStringLiteral("shell"));
        const QString master = folder + QLatin1Char('/') + QLatin1String(kUser) + QLatin1String(".ib");
        QString attachedMaster = master;
        attachedMaster.replace(QLatin1Char('\''), QLatin1String("''"));
        const QStringList arguments = {
            folder + QStringLiteral("/journal.ibt"),
            QStringLiteral("CREATE TABLE FILE_TABLE_TEMP(FILEPATH char(1024) primary key,FILE_LMD char(256),"
                           "FILE_SIZE __int64, ENC_METHOD char(3), ENC_PSWD char(300), FILE_OR_FOLDER bool, "
                           "OPERATION_TYPE char(32),BKSET_LMD char(50), SYNC_DATE char(50))"),
            QStringLiteral(".import --csv ") + s.csv + QStringLiteral(" FILE_TABLE_TEMP"),
            QStringLiteral("ATTACH '%1' AS master").arg(attachedMaster),
            QStringLiteral(
                "BEGIN EXCLUSIVE; INSERT INTO master.FILE_TABLE (FILEPATH, FILE_LMD, FILE_SIZE, "
                "ENC_METHOD, ENC_PSWD, FILE_OR_FOLDER, BKSET_LMD, SYNC_DATE) SELECT FILEPATH, "
                "FILE_LMD, FILE_SIZE, ENC_METHOD, ENC_PSWD, FILE_OR_FOLDER, coalesce(BKSET_LMD,'NA'), "
                "coalesce(SYNC_DATE,'NA') FROM FILE_TABLE_TEMP WHERE OPERATION_TYPE = 'INSERT' "
                "ON CONFLICT(FILEPATH) DO UPDATE SET FILE_LMD = excluded.FILE_LMD, FILE_SIZE = "
                "excluded.FILE_SIZE, BKSET_LMD = excluded.BKSET_LMD, SYNC_DATE = excluded.SYNC_DATE; "
                "COMMIT;"),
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
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            state.SkipWithError(qPrintable(QStringLiteral("sqlite3 failed: ") +
                                           QString::fromLocal8Bit(process.readAllStandardError())));
            break;
        }
        state.SetIterationTime(seconds);
        s.shellSeconds = seconds;

        state.PauseTiming();
        s.shellResult = summarize(master);
        state.ResumeTiming();
    }
    state.counters["records"] = s.records;
}

BENCHMARK(BM_OursWriteAndMerge)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3ShellImportAndMerge)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Scene& s = scene();
    if (!s.oursSeconds || !s.shellSeconds) {
        std::printf("journal_merge: both sides must run to give a ratio\n");
        return 1;
    }
    std::printf("\njournal_merge: %d records\n", s.records);
    std::printf("  ours  (wrapper journal write + merge): %8.3f s  (write %.3f s, merge %.3f s)\n",
                *s.oursSeconds, *s.oursWriteSeconds, *s.oursSeconds - *s.oursWriteSeconds);
    std::printf("  shell (sqlite3 .import + upsert):      %8.3f s\n", *s.shellSeconds);
    std::printf("  ratio ours/shell: %.2f (goal: at or under 1.50)\n", *s.oursSeconds / *s.shellSeconds);
    const bool same = s.oursResult == s.shellResult && s.oursResult.rows > 0;
    std::printf("  masters after the merge: %lld rows, %s\n", static_cast<long long>(s.oursResult.rows),
                same ? "identical on both sides" : "DIFFERENT");
    return same ? 0 : 1;
}
