// The fast folder-size calculator against du on the same tree.
//
// The tree holds NV_BENCH_FILES files (default 200,000) of a few hundred bytes each in 20
// folders of 20 subfolders. Ours: NVFastFolderSizeCalculator's logical size of the tree, in this
// process, with its own pool of threads and again on one thread. The reference: du -s -b of the
// tree, run as a child with an argument list. All read the tree once before they are timed, so
// all find it in the cache; each side's best of NV_BENCH_ROUNDS rounds (default 5) is compared,
// in elapsed time and in processor time. The program prints the times, the ratios ours/du (goal:
// at most 0.5 elapsed with eight processors), the pool against one thread (goal: never above 1,
// also on two processors: run it under taskset -c 0,1), and whether all counted the same bytes.
#include "BenchTree.h"
#include "BenchmarkRun.h"
#include "BestRound.h"
#include "FolderSizeWalk.h"
#include "NVFastFolderSizeCalculator.h"
#include "RatioLine.h"

#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <sys/resource.h>

namespace {

struct Scene {
    BenchTree tree{NORVANE_SOURCE_RESOURCES "/norvane",
                   [](int index) { return QByteArray(100 + index % 400, 'x'); }};
    int rounds = BenchTree::rounds();
    BestRound ours{RUSAGE_SELF};
    BestRound oneThread{RUSAGE_SELF};
    BestRound du{RUSAGE_CHILDREN};
    quint64 oursBytes = 0;
    quint64 oneThreadBytes = 0;
    quint64 duBytes = 0;
};

Scene& scene() {
    static Scene s;
    return s;
}

// threads 0: as many as the calculator chooses.
quint64 oursOnce(const Scene& s, int threads) {
    NVFastFolderSizeCalculator calculator;
    calculator.setThreadLimit(threads);
    quint64 size = 0;
    calculator.NVGetLogicallDirectorySizeFor(s.tree.tree(), &size);
    return size;
}

std::optional<quint64> duOnce(const Scene& s, const QString& du) {
    QProcess process;
    process.start(du, {"-s", "-b", s.tree.tree()});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).section('\t', 0, 0).toULongLong();
}

void BM_FastFolderSize(benchmark::State& state) {
    Scene& s = scene();
    oursOnce(s, 0);
    for (auto _ : state)
        s.ours.time(state, [&] { s.oursBytes = oursOnce(s, 0); });
    state.counters["bytes"] = double(s.oursBytes);
}

void BM_FastFolderSizeOneThread(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state)
        s.oneThread.time(state, [&] { s.oneThreadBytes = oursOnce(s, 1); });
    state.counters["bytes"] = double(s.oneThreadBytes);
}

void BM_Du(benchmark::State& state) {
    Scene& s = scene();
    const QString du = QStandardPaths::findExecutable("du");
    if (du.isEmpty() || !duOnce(s, du)) {
        BenchmarkRun::skip(state, "du is not installed or failed");
        return;
    }
    for (auto _ : state)
        s.du.time(state, [&] { s.duBytes = duOnce(s, du).value_or(0); });
    state.counters["bytes"] = double(s.duBytes);
}

int report() {
    const Scene& s = scene();
    std::printf("\nfast folder size of %d files against du -s -b, best of %d rounds\n", s.tree.files(),
                s.rounds);
    if (!s.ours.elapsed().known() || !s.du.elapsed().known()) {
        std::printf("no comparison: a side did not run\n");
        return 1;
    }
    std::printf("ours: %.3f s elapsed, %.3f s processor, with at most %d threads\n",
                s.ours.elapsed().seconds(), s.ours.processor().seconds(), FolderSizeWalk::defaultThreads());
    std::printf("ours on one thread: %.3f s elapsed, %.3f s processor\n", s.oneThread.elapsed().seconds(),
                s.oneThread.processor().seconds());
    std::printf("du:   %.3f s elapsed, %.3f s processor\n", s.du.elapsed().seconds(),
                s.du.processor().seconds());
    RatioLine("du", "")
        .ratio(s.ours.elapsed().seconds(), s.du.elapsed().seconds(), "elapsed")
        .goal(0.5)
        .ratio(s.ours.processor().seconds(), std::max(1e-9, s.du.processor().seconds()), "processor")
        .note("below 1: faster than du")
        .print();
    if (s.oneThread.elapsed().known())
        RatioLine("one thread", "")
            .ratio(s.ours.elapsed().seconds(), s.oneThread.elapsed().seconds(), "elapsed")
            .goal(1.0)
            .print();
    const bool same = s.oursBytes == s.duBytes && s.oneThreadBytes == s.duBytes;
    std::printf("bytes: ours %llu, ours on one thread %llu, du %llu (%s)\n",
                static_cast<unsigned long long>(s.oursBytes),
                static_cast<unsigned long long>(s.oneThreadBytes), static_cast<unsigned long long>(s.duBytes),
                same ? "same" : "DIFFERENT");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = BenchTree::rounds();
    return BenchmarkRun::run(&argc, argv,
                             {{"BM_FastFolderSize", BM_FastFolderSize, rounds},
                              {"BM_FastFolderSizeOneThread", BM_FastFolderSizeOneThread, rounds},
                              {"BM_Du", BM_Du, rounds}},
                             report);
}
