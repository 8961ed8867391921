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
#include "BenchTree.h"
#include "BenchmarkRun.h"
#include "BestRound.h"
#include "FileListWalk.h"
#include "RatioLine.h"
#include "ReferenceTool.h"

#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <sys/resource.h>

namespace {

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
    void linkLeftOut(const QString&) override {}
    void specialFileLeftOut(const QString&) override {}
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
    BenchTree tree{NORVANE_SOURCE_RESOURCES "/norvane", [](int) { return QByteArray(); }};
    int rounds = BenchTree::rounds();
    BestRound ours{RUSAGE_SELF};
    BestRound find{RUSAGE_CHILDREN};
    int oursFound = 0;
    int findFound = 0;
};

Scene& scene() {
    static Scene s;
    return s;
}

int walkOnce(Scene& s, int round) {
    BenchDelegate delegate;
    FileListWalk walk(delegate, QString("%1/lists%2/Progress%d.txt").arg(s.tree.folder()).arg(round));
    walk.walk({s.tree.tree()});
    return walk.fileCount();
}

int findOnce(Scene& s, const QString& find, int round, QString* error) {
    const QString output = QString("%1/find%2.txt").arg(s.tree.folder()).arg(round);
    QProcess process;
    return ReferenceTool::linesPrinted(process, find, {s.tree.tree(), "-type", "f", "-fprint", output},
                                       output, error);
}

void BM_FileListWriterWalk(benchmark::State& state) {
    Scene& s = scene();
    walkOnce(s, 0);
    int round = 1;
    for (auto _ : state)
        s.ours.time(state, [&] { s.oursFound = walkOnce(s, round++); });
    state.counters["files"] = s.oursFound;
}

void BM_Find(benchmark::State& state) {
    Scene& s = scene();
    const QString find = QStandardPaths::findExecutable("find");
    QString error;
    if (find.isEmpty() || findOnce(s, find, 0, &error) < 0) {
        BenchmarkRun::skip(state, find.isEmpty() ? "find is not installed" : qPrintable(error));
        return;
    }
    int round = 1;
    for (auto _ : state)
        s.find.time(state, [&] { s.findFound = findOnce(s, find, round++, &error); });
    state.counters["files"] = s.findFound;
}

int report() {
    const Scene& s = scene();
    if (!s.ours.elapsed().known() || !s.find.elapsed().known()) {
        RatioLine::printMissingSide("walk_vs_find");
        return 1;
    }
    std::printf("\nwalk_vs_find: %d files, best of %d rounds\n", s.tree.files(), s.rounds);
    std::printf("  ours (file-list writer walk, exclusions, lists): %8.3f s elapsed, %8.3f s processor\n",
                s.ours.elapsed().seconds(), s.ours.processor().seconds());
    std::printf("  find (-type f -fprint):                          %8.3f s elapsed, %8.3f s processor\n",
                s.find.elapsed().seconds(), s.find.processor().seconds());
    RatioLine("find")
        .ratio(s.ours.elapsed().seconds(), s.find.elapsed().seconds(), "elapsed")
        .goal(1.20)
        .ratio(s.ours.processor().seconds(), s.find.processor().seconds(), "processor")
        .print();
    const bool same = s.oursFound == s.findFound && s.oursFound == s.tree.files();
    std::printf("  files found: ours %d, find %d, %s\n", s.oursFound, s.findFound,
                same ? "the same" : "DIFFERENT");
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = BenchTree::rounds();
    return BenchmarkRun::run(
        &argc, argv, {{"BM_FileListWriterWalk", BM_FileListWriterWalk, rounds}, {"BM_Find", BM_Find, rounds}},
        report);
}
