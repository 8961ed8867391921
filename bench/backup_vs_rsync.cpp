// A whole scheduled backup through the daemon program against one bare rsync run of the same
// files to the same rsync daemon.
//
// The tree holds NV_BENCH_FILES files (default 20,000) of 1 to 6 KB of text, in 20 folders of
// 10 subfolders each. Both sides send it to the stand-in world's rsync daemon (standins/start),
// each into a fresh account folder:
// - rsync: Debian's client, started once with an argument list and RSYNC_PASSWORD in its
//   environment, on the set folder, with those of the engines' transfer options that matter
//   for new small files (-t, -z, --relative);
// - the daemon: norvane-daemon runs idle on a temporary root with the stand-in transfer tool;
//   a due daily job is then saved into the Schedules archive, and the run is timed from that
//   save until it has ended (the scheduler state is "0" again and the job holds its next time).
// The save is picked up at the daemon's next schedule tick (up to 5 s later), so the program
// also gives the time from the daemon's "Start of ExecuteBackup" and from its first engine
// start to the run's end: those are the backup itself, which the goal is about.
//
// While the daemon runs, its trace log and its child processes are watched every few
// milliseconds: the program then shows where the run's time went (phases, engine processes,
// the lists they were given, the rsync each one started, the pauses between an engine's end
// and its next start, processor time). For the same purpose a third account gets the files
// from one rsync run the way the engines hand them over (--files-from with absolute paths
// from "/"); that run is shown but is not the reference of the ratios. The stored files of
// all three are counted at the end.
//
// The run cannot be shorter than its floor: each engine takes its lists one after another, and
// the wrapper tells the daemon of an engine's end one second after it (so lists per engine x
// (1 s + what one list costs)). The program therefore also times one list of 950 files (the
// size the file-list writer gives each engine) sent by the stand-in transfer tool as an engine
// starts it, against rsync given the same names as arguments, the way the tool gives them to its
// rsync (the goal's reference), and, for comparison, rsync given the list with --files-from (which
// it reads one byte per read, so it is no fair reference) and one bare recursive rsync of the same
// files (best of NV_BENCH_LIST_ROUNDS rounds, default 5), and compares the whole run with lists per engine x
// 1 s + the bare rsync of the whole set. Every reference rsync asks for TCP_NODELAY, as the stand-in's rsync
// does, so neither side waits on delayed acknowledgements the other is spared.
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "OneList.h"
#include "Report.h"
#include "Scene.h"
#include "WholeRun.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace backupbench;

// One run each: every run needs a fresh account folder, and a run of the daemon takes long.
void registerBenchmarks() {
    BenchmarkRun::add({"BM_Rsync", BM_Rsync, 1});
    BenchmarkRun::add({"BM_DaemonScheduledBackup", BM_DaemonScheduledBackup, 1});
    BenchmarkRun::add({"BM_RsyncFilesFromLikeTheEngines", BM_RsyncFilesFromLikeTheEngines, 1});
    const int rounds = BenchSetting::intOr("NV_BENCH_LIST_ROUNDS", 5);
    BenchmarkRun::add({"BM_OneListRsync", BM_OneListRsync, rounds});
    BenchmarkRun::add({"BM_OneListRsyncFilesFrom", BM_OneListRsyncFilesFrom, rounds});
    BenchmarkRun::add({"BM_OneListRsyncNamed", BM_OneListRsyncNamed, rounds});
    BenchmarkRun::add({"BM_OneListStandinTool", BM_OneListStandinTool, rounds});
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    gScene = std::make_unique<Scene>();
    if (!scene().world.started()) {
        std::printf("backup_vs_rsync: the stand-in rsync daemon did not start\n");
        return 1;
    }
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int result = printReport(scene());
    gScene.reset();
    return result;
}
