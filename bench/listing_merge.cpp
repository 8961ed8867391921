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
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "EngineFileJournal.h"
#include "LDBListingMerge.h"
#include "LDBListingParser.h"
#include "MasterDigest.h"
#include "MasterFile.h"
#include "RatioLine.h"
#include "ShellMergeReport.h"
#include "Sqlite3Shell.h"
#include "Stopwatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Names the master in both sides' folders (bench.ib) and is the user name handed to
// LDBListingMerge, so the two must stay the same.
constexpr char kUser[] = "bench";
// folderPath() and the folder headings in writeInputs() both divide by this, so a new heading
// comes exactly where the folder changes.
constexpr int kFilesPerFolder = 1000;

// Record 1234 falls in Folder0001, as 1234 / 1000 is 1; its name from fileName() is "file
// 0001234.txt".
QString folderPath(int index) {
    return QString::asprintf("/Users/bench/Documents/Folder%04d", index / kFilesPerFolder);
}
QString fileName(int index) {
    return QString::asprintf("file %07d.txt", index);
}
// The remainder is taken before the addition, so sizes run from 1000 to 100999: record 20000 gives
// 140000 % 100000 = 40000, hence 41000. The qint64 keeps the product from overflowing an int at
// large record counts.
qint64 recordSize(int index) {
    return 1000 + qint64(index) * 7 % 100000;
}

// Lists every path of the listing at half its size, so the result shows which side a row came
// from: a carried-over row has the old size, a row left alone the listing's. Only even records get
// local dates; odd ones hold NA.
bool writeOldMaster(const QString& path, int records) {
    MasterFile master(path);
    bool ok = true;
    for (int i = 0; ok && i < records; ++i) {
        const bool local = i % 2 == 0;
        ok =
            master.add(EngineFileJournal::databasePath(folderPath(i) + "/" + fileName(i), QString()).toUtf8(),
                       recordSize(i) / 2, local ? "2025-01-02" : "NA", local ? "2025-01-03" : "NA");
    }
    return master.finish();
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
        // A folder block is a blank line (not before the first), the full server path with a
        // colon, and a total line. The /srv/acct/u/bench prefix stands only here; the CSV and the
        // old master hold the path without it.
        if (i % kFilesPerFolder == 0)
            text += (i == 0 ? "" : "\n") + ("/srv/acct/u/bench" + folderPath(i)).toUtf8() + ":\ntotal 0\n";
        text += "-rw-r--r-- 1 bench staff " + QByteArray::number(recordSize(i)) +
                " 2026-12-09 08:30:02.000000000 +0000 " + fileName(i).toUtf8() + "\n";
        // The columns follow the order of FILE_TABLE in the shell's CREATE TABLE. The path is
        // quoted but not escaped, which holds because the generated names contain no quote marks.
        rows += "\"" +
                EngineFileJournal::databasePath(folderPath(i) + "/" + fileName(i), QString()).toUtf8() +
                "\",2026-12-09," + QByteArray::number(recordSize(i)) + ",NA,NA,0,NA,NA\n";
        // Both buffers are emptied together once the listing text passes 1 MiB, so memory stays
        // bounded at any record count.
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

struct Scene {
    // Must stay the first member: the path initializers below call dir.filePath(), and members are
    // initialized in declaration order.
    QTemporaryDir dir;
    int records = BenchSetting::intOr("NV_BENCH_RECORDS", 1000000);
    QString oldMaster = dir.filePath("old.ib");
    QString listing = dir.filePath("filelist_final.ldb");
    QString csv = dir.filePath("rows.csv");
    std::optional<double> oursSeconds, oursParseSeconds, shellSeconds;
    MasterDigest oursResult, shellResult;

    Scene() {
        if (!writeOldMaster(oldMaster, records) || !writeInputs(listing, csv, records)) {
            std::fprintf(stderr, "listing_merge: cannot prepare the data in %s\n", qPrintable(dir.path()));
            std::exit(2);
        }
    }
    // Each pass needs its own copy, because a merge replaces the master it works on. The old
    // folder is removed first since QFile::copy does not overwrite an existing file. Creating
    // Listing creates its parent folder too.
    QString masterIn(const QString& name) const {
        const QString folder = dir.filePath(name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + "/Listing");
        QFile::copy(oldMaster, folder + "/" + kUser + ".ib");
        return folder + "/" + kUser + ".ib";
    }
};

// The first call builds the inputs. Both benchmarks make it before their loops, so the preparation
// stays out of the stopwatch readings.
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

        const Stopwatch stopwatch;
        LDBListingMerge merge(QFileInfo(master).path() + "/Listing", kUser, master);
        QString error;
        bool ok = merge.createFreshDatabase(&error);
        // The lambda holds a reference to merge, so merge has to be declared before the parser and
        // outlive it.
        LDBListingParser parser([&merge](const QList<LDBListingParser::Record>& records) {
            return merge.writeCGIListedFiles(records);
        });
        QFile file(s.listing);
        ok = ok && file.open(QIODevice::ReadOnly);
        while (ok) {
            // Chunks end anywhere, also in the middle of a line, so the parser has to carry the
            // rest over to the next call. An empty read ends the loop.
            const QByteArray chunk = file.read(16384);
            if (chunk.isEmpty())
                break;
            ok = parser.didReadData(chunk);
        }
        // The parser is finished before the database, so that records it hands over at the end can
        // still be written. The first failure skips all later steps, and the master is then not
        // replaced.
        ok = ok && parser.finish() && merge.finishFreshDatabase(&error);
        const double parseSeconds = stopwatch.seconds();
        ok = ok && merge.replaceMaster(&error);
        const double seconds = stopwatch.seconds();
        // Leaving here on the first pass keeps oursSeconds empty, which makes report() announce a
        // missing side instead of a ratio.
        if (!ok) {
            state.SkipWithError(qPrintable("listing merge failed: " + error));
            break;
        }
        state.SetIterationTime(seconds);
        s.oursSeconds = seconds;
        s.oursParseSeconds = parseSeconds;

        state.PauseTiming();
        s.oursResult = MasterDigest::of(master);
        state.ResumeTiming();
    }
}

void BM_Sqlite3ShellImportAndJoin(benchmark::State& state) {
    Scene& s = scene();
    Sqlite3Shell shell;
    if (!shell.installed()) {
        BenchmarkRun::skip(state, "the sqlite3 shell is not installed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString master = s.masterIn("shell");
        const QString fresh = QFileInfo(master).path() + "/Listing/" + kUser + ".ib";
        QString attached = master;
        // The path goes into an SQL string literal, where a single quote is written twice:
        // /tmp/o'b becomes /tmp/o''b.
        attached.replace('\'', "''");
        // The shell opens the first argument as its database and runs the rest in order. The table
        // must exist before .import, which then takes the CSV's first line as data, not as column
        // names. The UPDATE copies the old date and size along with the local columns: record 2 is
        // listed with 1014 bytes but ends with the old 507.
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

        const Stopwatch stopwatch;
        // The swap is timed because our side's replaceMaster() is timed too. The old master is
        // removed first, as QFile::rename refuses to replace an existing file.
        const bool ok = shell.run(arguments) && QFile::remove(master) && QFile::rename(fresh, master);
        const double seconds = stopwatch.seconds();
        if (!ok) {
            state.SkipWithError(qPrintable("sqlite3 failed: " + shell.error()));
            break;
        }
        state.SetIterationTime(seconds);
        s.shellSeconds = seconds;

        // The digest reads the whole result only after the seconds are taken, so it adds nothing
        // to the measured time.
        state.PauseTiming();
        s.shellResult = MasterDigest::of(master);
        state.ResumeTiming();
    }
}

int report() {
    const Scene& s = scene();
    // The shell's time is also empty when sqlite3 is not installed.
    if (!s.oursSeconds || !s.shellSeconds) {
        RatioLine::printMissingSide("listing_merge");
        return 1;
    }
    std::printf("\nlisting_merge: %d listed files, %d rows in the old master\n", s.records, s.records);
    std::printf("  ours  (parse + fresh database + carry-over + rename): %8.3f s  (parse and write %.3f s)\n",
                *s.oursSeconds, *s.oursParseSeconds);
    // Equal digests would also fit two masters that lost the same rows, so the row count is
    // checked against the number of listed files as well.
    return ShellMergeReport::print("shell (sqlite3 .import + UPDATE ... FROM):           ", *s.oursSeconds,
                                   *s.shellSeconds, s.oursResult, s.shellResult,
                                   s.oursResult.rows() == s.records);
}

} // namespace

int main(int argc, char** argv) {
    // report() reads the times and digests that both benchmarks leave in the shared Scene, so it
    // needs both to have run in this process.
    return BenchmarkRun::run(&argc, argv,
                             {{"BM_OursParseAndMerge", BM_OursParseAndMerge, 1},
                              {"BM_Sqlite3ShellImportAndJoin", BM_Sqlite3ShellImportAndJoin, 1}},
                             report);
}
