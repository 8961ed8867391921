// The search panel's search answered from the file-list database, against the sqlite3 shell
// running the same match on the same file.
//
// The master holds NV_BENCH_RECORDS rows (default 1,000,000) in 1000 folders of 1000; every tenth
// name ends in "7.txt", which is what the user types, so a tenth of the rows are hits. Ours: a
// DatabaseSearchJob over the account's LocalFileList, from start() until its rows have reached the
// window thread by the queued call and finished() has come. The shell: Debian's sqlite3, run as a
// child with an argument list, prints every matching row of the same SELECT ... LIKE ... ESCAPE
// the database's search runs. One run of each; the program prints both times, the hit counts and
// the ratio ours/shell (goal: at or under 2, for making rows and handing them to the window
// thread where the shell only prints them).
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "DatabaseSearchJob.h"
#include "EngineFileJournal.h"
#include "LocalFileList.h"
#include "MasterFile.h"
#include "RatioLine.h"
#include "Sqlite3Shell.h"
#include "Stopwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr char kUser[] = "bench";
constexpr int kFilesPerFolder = 1000;
const QString kTyped = QStringLiteral("7.txt");

QString filePath(int index) {
    return QString::asprintf("/Users/bench/Documents/Folder%04d/file %07d.txt", index / kFilesPerFolder,
                             index);
}

struct Scene {
    QTemporaryDir dir;
    int records = BenchSetting::intOr("NV_BENCH_RECORDS", 1000000);
    QString databaseFolder = dir.filePath("database");
    QString scratchFolder = dir.filePath("scratch");
    QString master = databaseFolder + "/" + kUser + ".ib";
    std::optional<double> oursSeconds, shellSeconds;
    qsizetype oursHits = 0, shellHits = 0;

    Scene() {
        QDir().mkpath(databaseFolder);
        QDir().mkpath(scratchFolder);
        MasterFile file(master);
        bool ok = true;
        for (int i = 0; ok && i < records; ++i)
            ok = file.add(EngineFileJournal::databasePath(filePath(i), QString()).toUtf8(), 1000 + i % 5000,
                          "NA", "NA");
        if (!file.finish() || !ok) {
            std::fprintf(stderr, "database_search: cannot write the master in %s\n", qPrintable(dir.path()));
            std::exit(2);
        }
    }
};

Scene& scene() {
    static Scene instance;
    return instance;
}

void BM_OursDatabaseSearchJob(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        const LocalFileList list(s.databaseFolder, s.scratchFolder, kUser);
        DatabaseSearchJob job(list, kTyped);
        qsizetype hits = 0;
        bool stopped = true;
        QEventLoop loop;
        QObject::connect(&job, &DatabaseSearchJob::rowsFound, &loop,
                         [&hits](const QList<SearchRow>& rows) { hits += rows.size(); });
        QObject::connect(&job, &DatabaseSearchJob::finished, &loop, [&](bool wasStopped) {
            stopped = wasStopped;
            loop.quit();
        });
        const Stopwatch stopwatch;
        if (!job.start()) {
            state.SkipWithError("the search did not start");
            break;
        }
        loop.exec();
        const double seconds = stopwatch.seconds();
        if (stopped) {
            state.SkipWithError("the search stopped early");
            break;
        }
        state.SetIterationTime(seconds);
        s.oursSeconds = seconds;
        s.oursHits = hits;
    }
}

void BM_Sqlite3ShellSelect(benchmark::State& state) {
    Scene& s = scene();
    Sqlite3Shell shell;
    if (!shell.installed()) {
        BenchmarkRun::skip(state, "the sqlite3 shell is not installed");
        return;
    }
    // The pattern the database's search makes of the typed text: anywhere in the stored path.
    const QString like = EngineFileJournal::databasePath("%" + kTyped + "%", QString());
    const QStringList arguments = {
        "-readonly", s.master,
        QString("SELECT * FROM FILE_TABLE WHERE FILEPATH LIKE '%1' ESCAPE '^' ORDER BY 1").arg(like)};
    for (auto _ : state) {
        const Stopwatch stopwatch;
        const bool ok = shell.run(arguments);
        const double seconds = stopwatch.seconds();
        if (!ok) {
            state.SkipWithError(qPrintable("sqlite3 failed: " + shell.error()));
            break;
        }
        state.SetIterationTime(seconds);
        s.shellSeconds = seconds;
        s.shellHits = shell.output().count('\n');
    }
}

int report() {
    const Scene& s = scene();
    if (!s.oursSeconds || !s.shellSeconds) {
        RatioLine::printMissingSide("database_search");
        return 1;
    }
    std::printf("\ndatabase_search: %d rows, \"%s\" typed, one run each\n", s.records, qPrintable(kTyped));
    std::printf("  ours  (DatabaseSearchJob, rows on the window thread): %8.3f s, %lld hits\n",
                *s.oursSeconds, static_cast<long long>(s.oursHits));
    std::printf("  shell (sqlite3 SELECT ... LIKE ... ESCAPE):           %8.3f s, %lld hits\n",
                *s.shellSeconds, static_cast<long long>(s.shellHits));
    RatioLine("sqlite3").ratio(*s.oursSeconds, *s.shellSeconds, "elapsed").goal(2.0).print();
    if (s.oursHits != s.shellHits || s.oursHits != s.records / 10) {
        std::printf("  the two sides found different hits\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return BenchmarkRun::run(&argc, argv,
                             {{"BM_OursDatabaseSearchJob", BM_OursDatabaseSearchJob, 1},
                              {"BM_Sqlite3ShellSelect", BM_Sqlite3ShellSelect, 1}},
                             report);
}
