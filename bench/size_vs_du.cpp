// The fast folder-size calculator against du on the same tree.
//
// The tree holds NV_BENCH_FILES files (default 200,000) of a few hundred bytes each in 20
// folders of 20 subfolders. Ours: NVFastFolderSizeCalculator's logical size of the tree, in this
// process. The reference: du -s -b of the tree, run as a child with an argument list. Both read
// the tree once before they are timed, so both find it in the cache; each side's best of
// NV_BENCH_ROUNDS rounds (default 5) is compared, in elapsed time and in processor time. The
// program prints both sides' times, the ratios ours/du, and whether both counted the same bytes.
#include "NVFastFolderSizeCalculator.h"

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

struct Scene {
    QTemporaryDir dir;
    QString tree;
    int files = 0;
    int rounds = 0;
    std::optional<double> oursSeconds;
    std::optional<double> duSeconds;
    std::optional<double> oursCpuSeconds;
    std::optional<double> duCpuSeconds;
    quint64 oursBytes = 0;
    quint64 duBytes = 0;

    Scene() : tree(dir.path() + "/tree") {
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
                    file.write(QByteArray(100 + made % 400, 'x'));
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

double processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

quint64 oursOnce(const Scene& s) {
    NVFastFolderSizeCalculator calculator;
    quint64 size = 0;
    calculator.NVGetLogicallDirectorySizeFor(s.tree, &size);
    return size;
}

std::optional<quint64> duOnce(const Scene& s, const QString& du) {
    QProcess process;
    process.start(du, {"-s", "-b", s.tree});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).section('\t', 0, 0).toULongLong();
}

void BM_FastFolderSize(benchmark::State& state) {
    Scene& s = scene();
    oursOnce(s);
    for (auto _ : state) {
        const double processor = processorSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        s.oursBytes = oursOnce(s);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        s.oursSeconds = best(s.oursSeconds, seconds);
        s.oursCpuSeconds = best(s.oursCpuSeconds, processorSeconds(RUSAGE_SELF) - processor);
    }
    state.counters["bytes"] = double(s.oursBytes);
}

void BM_Du(benchmark::State& state) {
    Scene& s = scene();
    const QString du = QStandardPaths::findExecutable("du");
    if (du.isEmpty() || !duOnce(s, du)) {
        state.SkipWithError("du is not installed or failed");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        const double processor = processorSeconds(RUSAGE_CHILDREN);
        QElapsedTimer timer;
        timer.start();
        s.duBytes = duOnce(s, du).value_or(0);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        s.duSeconds = best(s.duSeconds, seconds);
        s.duCpuSeconds = best(s.duCpuSeconds, processorSeconds(RUSAGE_CHILDREN) - processor);
    }
    state.counters["bytes"] = double(s.duBytes);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int rounds = scene().rounds;
    benchmark::RegisterBenchmark("BM_FastFolderSize", BM_FastFolderSize)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Du", BM_Du)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Scene& s = scene();
    std::printf("\nfast folder size of %d files against du -s -b, best of %d rounds\n", s.files, rounds);
    if (!s.oursSeconds || !s.duSeconds) {
        std::printf("no comparison: a side did not run\n");
        return 1;
    }
    std::printf("ours: %.3f s elapsed, %.3f s processor\n", *s.oursSeconds, *s.oursCpuSeconds);
    std::printf("du:   %.3f s elapsed, %.3f s processor\n", *s.duSeconds, *s.duCpuSeconds);
    std::printf("ratio ours/du: %.2f elapsed, %.2f processor (below 1: faster than du)\n",
                *s.oursSeconds / *s.duSeconds, *s.oursCpuSeconds / std::max(1e-9, *s.duCpuSeconds));
    std::printf("bytes: ours %llu, du %llu (%s)\n", static_cast<unsigned long long>(s.oursBytes),
                static_cast<unsigned long long>(s.duBytes), s.oursBytes == s.duBytes ? "same" : "DIFFERENT");
    return 0;
}
