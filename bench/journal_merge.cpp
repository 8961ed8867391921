// Journal writes and merges of the file-list database against the sqlite3 shell.
//
// Both sides start from the same master (every other path of the run already listed, with local
// dates) and record the same file records (NV_BENCH_RECORDS, default 1,000,000) as INSERT
// operations. Ours: NVDatabaseWrapper writes a journal (one transaction), completes it and
// merges it into the master (cleanupDatabaseAtPath). The shell: Debian's sqlite3, run as a
// child with an argument list, imports the same rows from CSV into an equal journal table and
// merges them with one INSERT ... ON CONFLICT DO UPDATE into the attached master. The program
// prints both times, the ratio ours/shell, and whether both masters came out the same.
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "MasterDigest.h"
#include "MasterFile.h"
#include "NVDatabaseWrapper.h"
#include "RatioLine.h"
#include "ShellMergeReport.h"
#include "Sqlite3Shell.h"
#include "Stopwatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr char kUser[] = "bench";
constexpr char kFileDate[] = "2026-12-09 08:30:02 +0000";

// Server paths in the order a walk of the backup set meets them: 1000 files a folder.
QString recordPath(int index) {
    return QString::asprintf("\\Users\\bench\\Documents\\Folder%04d\\file %07d.txt", index / 1000, index);
}

qint64 recordSize(int index) {
    return 1000 + qint64(index) * 7 % 100000;
}

// The master before the merge: every even record listed earlier with an older date and size
// and local dates.
bool writeStartingMaster(const QString& path, int records) {
    MasterFile master(path);
    bool ok = true;
    for (int i = 0; ok && i < records; i += 2)
        ok = master.add(recordPath(i).toUtf8(), recordSize(i) / 2, "2025-01-02", "2025-01-03");
    return master.finish();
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

struct Scene {
    QTemporaryDir dir;
    int records = BenchSetting::intOr("NV_BENCH_RECORDS", 1000000);
    QStringList paths;
    QString startingMaster;
    QString csv;
    std::optional<double> oursSeconds, oursWriteSeconds, shellSeconds;
    MasterDigest oursResult, shellResult;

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

        const Stopwatch stopwatch;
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
        const double writeSeconds = stopwatch.seconds();
        ok = ok && wrapper.cleanupDatabaseAtPath(folder, QLatin1String(kUser), &error);
        const double seconds = stopwatch.seconds();
        if (!ok) {
            state.SkipWithError(qPrintable(QStringLiteral("wrapper failed: ") + error));
            break;
        }
        state.SetIterationTime(seconds);
        s.oursSeconds = seconds;
        s.oursWriteSeconds = writeSeconds;

        state.PauseTiming();
        s.oursResult =
            MasterDigest::of(folder + QLatin1Char('/') + QLatin1String(kUser) + QLatin1String(".ib"));
        state.ResumeTiming();
    }
    state.counters["records"] = s.records;
}

void BM_Sqlite3ShellImportAndMerge(benchmark::State& state) {
    Scene& s = scene();
    Sqlite3Shell shell;
    if (!shell.installed()) {
        BenchmarkRun::skip(state, "the sqlite3 shell is not installed");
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

        const Stopwatch stopwatch;
        const bool ok = shell.run(arguments);
        const double seconds = stopwatch.seconds();
        if (!ok) {
            state.SkipWithError(qPrintable(QStringLiteral("sqlite3 failed: ") + shell.error()));
            break;
        }
        state.SetIterationTime(seconds);
        s.shellSeconds = seconds;

        state.PauseTiming();
        s.shellResult = MasterDigest::of(master);
        state.ResumeTiming();
    }
    state.counters["records"] = s.records;
}

int report() {
    const Scene& s = scene();
    if (!s.oursSeconds || !s.shellSeconds) {
        RatioLine::printMissingSide("journal_merge");
        return 1;
    }
    std::printf("\njournal_merge: %d records\n", s.records);
    std::printf("  ours  (wrapper journal write + merge): %8.3f s  (write %.3f s, merge %.3f s)\n",
                *s.oursSeconds, *s.oursWriteSeconds, *s.oursSeconds - *s.oursWriteSeconds);
    return ShellMergeReport::print("shell (sqlite3 .import + upsert):     ", *s.oursSeconds, *s.shellSeconds,
                                   s.oursResult, s.shellResult, s.oursResult.rows() > 0);
}

} // namespace

int main(int argc, char** argv) {
    return BenchmarkRun::run(&argc, argv,
                             {{"BM_OursWriteAndMerge", BM_OursWriteAndMerge, 1},
                              {"BM_Sqlite3ShellImportAndMerge", BM_Sqlite3ShellImportAndMerge, 1}},
                             report);
}
