// The file-list writer's walk of a backup set against find on the same tree.
//
// The tree holds NV_BENCH_FILES files (default 200,000) in 20 folders of 20 subfolders each.
// Ours: FileListWalk over the tree with the run's exclusion tests (the default rules of a run,
// hidden items, no user rules) and its lists of 950 paths written to disk, as the scheduled run
// does it. The reference: find, run as a child with an argument list, printing every file of the
// tree to a file. Both read the tree once before they are timed, so both find it in the cache;
// each side's best of NV_BENCH_ROUNDS rounds (default 5) is compared, in elapsed time and in
// processor time (which other work on the machine disturbs less). The program prints both
// sides' times, the ratios ours/find, and whether both found the same number of files.
#include "BackupExclusions.h"
#include "FileListWalk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <sys/resource.h>

namespace {

constexpr int kFolders = 20;
constexpr int kSubfolders = 20;

int settingOr(const char* name, int fallback) {
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

// The run's view as the writer has it in a scheduled run without user rules.
class BenchDelegate : public FileListWalk::Delegate {
public:
    BenchDelegate()
        : mDefaults(BackupExclusions::defaultExclusionsForRun({})),
          mVolumes(BackupExclusions::mountedVolumeRoots()) {}
    FileListWalk::RunState runState(bool) override { return {}; }
    bool excludes(const QString& path) override {
        return BackupExclusions::matchesPartialPattern(path, mPatterns) ||
               BackupExclusions::isInUserExclusion(path, mUser) || BackupExclusions::isHidden(path) ||
               BackupExclusions::isDefaultExcluded(path, mDefaults, mVolumes);
    }
    bool excludesFolderItself(const QString& path) override {
        return BackupExclusions::isInUserExclusion(path, mUser);
    }
    void excluded(const QString&) override {}
    void unreadableFolder(const QString&) override {}
    void unlistablePath(const QString&) override {}
    void enumerationDone() override {}
    void listWritten(const QString&, int, bool, int, bool) override {}
    void listNotWritten(int) override {}

private:
    QStringList mPatterns;
    QVariantMap mUser;
    QVariantMap mDefaults;
    QStringList mVolumes;
};

struct Scene {
    QTemporaryDir dir;
    QString tree;
    int files = 0;
    int rounds = 0;
    std::optional<double> oursSeconds;
    std::optional<double> findSeconds;
    std::optional<double> oursCpuSeconds;
    std::optional<double> findCpuSeconds;
    int oursFound = 0;
    int findFound = 0;

    Scene() : tree(dir.path() + "/tree") {
        // The walk's trace lines go to a machine of the benchmark's own.
        qputenv("NORVANE_ROOT", QFile::encodeName(dir.path() + "/root"));
        qputenv("NORVANE_RESOURCES", NORVANE_SOURCE_RESOURCES "/norvane");
        files = settingOr("NV_BENCH_FILES", 200000);
        rounds = settingOr("NV_BENCH_ROUNDS", 5);
        const int perFolder = (files + kFolders * kSubfolders - 1) / (kFolders * kSubfolders);
        int made = 0;
        for (int f = 0; f < kFolders && made < files; ++f) {
            for (int s = 0; s < kSubfolders && made < files; ++s) {
                const QString folder = QString("%1/Folder %2/Sub_%3").arg(tree).arg(f).arg(s);
                QDir().mkpath(folder);
                for (int i = 0; i < perFolder && made < files; ++i, ++made) {
                    QFile file(QString("%1/file %2.txt").arg(folder).arg(made));
                    file.open(QIODevice::WriteOnly);
                }
            }
        }
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

double best(std::optional<double> kept, double seconds) {
    return kept ? std::min(*kept, seconds) : seconds;
}

// Processor time, user and system, of this process or of its children that have ended.
double processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int walkOnce(Scene& s, int round) {
    BenchDelegate delegate;
    FileListWalk walk(delegate, QString("%1/lists%2/Progress%d.txt").arg(s.dir.path()).arg(round));
    walk.walk({s.tree});
    return walk.fileCount();
}

int findOnce(Scene& s, const QString& find, int round, QString* error) {
    const QString output = QString("%1/find%2.txt").arg(s.dir.path()).arg(round);
    QProcess process;
    process.start(find, {s.tree, "-type", "f", "-fprint", output});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(process.readAllStandardError());
        return -1;
    }
    QFile printed(output);
    printed.open(QIODevice::ReadOnly);
    return int(printed.readAll().count('\n'));
}

void BM_FileListWriterWalk(benchmark::State& state) {
    Scene& s = scene();
    walkOnce(s, 0);
    int round = 1;
    for (auto _ : state) {
        const double processor = processorSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        s.oursFound = walkOnce(s, round++);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        s.oursSeconds = best(s.oursSeconds, seconds);
        s.oursCpuSeconds = best(s.oursCpuSeconds, processorSeconds(RUSAGE_SELF) - processor);
    }
    state.counters["files"] = s.oursFound;
}

void BM_Find(benchmark::State& state) {
    Scene& s = scene();
    const QString find = QStandardPaths::findExecutable("find");
    QString error;
    if (find.isEmpty() || findOnce(s, find, 0, &error) < 0) {
        state.SkipWithError(find.isEmpty() ? "find is not installed" : qPrintable(error));
        for (auto _ : state) {
        }
        return;
    }
    int round = 1;
    for (auto _ : state) {
        const double processor = processorSeconds(RUSAGE_CHILDREN);
        QElapsedTimer timer;
        timer.start();
        s.findFound = findOnce(s, find, round++, &error);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        s.findSeconds = best(s.findSeconds, seconds);
        s.findCpuSeconds = best(s.findCpuSeconds, processorSeconds(RUSAGE_CHILDREN) - processor);
    }
    state.counters["files"] = s.findFound;
}

void registerBenchmarks() {
    const int rounds = scene().rounds;
    benchmark::RegisterBenchmark("BM_FileListWriterWalk", BM_FileListWriterWalk)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Find", BM_Find)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Scene& s = scene();
    if (!s.oursSeconds || !s.findSeconds) {
        std::printf("walk_vs_find: both sides must run to give a ratio\n");
        return 1;
    }
    std::printf("\nwalk_vs_find: %d files, best of %d rounds\n", s.files, s.rounds);
    std::printf("  ours (file-list writer walk, exclusions, lists): %8.3f s elapsed, %8.3f s processor\n",
                *s.oursSeconds, *s.oursCpuSeconds);
    std::printf("  find (-type f -fprint):                          %8.3f s elapsed, %8.3f s processor\n",
                *s.findSeconds, *s.findCpuSeconds);
    std::printf("  ratio ours/find: %.2f elapsed (goal: at or under 1.20), %.2f processor\n",
                *s.oursSeconds / *s.findSeconds, *s.oursCpuSeconds / *s.findCpuSeconds);
    const bool same = s.oursFound == s.findFound && s.oursFound == s.files;
    std::printf("  files found: ours %d, find %d, %s\n", s.oursFound, s.findFound,
                same ? "the same" : "DIFFERENT");
    return same ? 0 : 1;
}
