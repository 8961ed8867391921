// A restore of the application's core against one bare rsync of the same files from the same
// rsync daemon, in the same run.
//
// The tree is the backup program's (NV_BENCH_FILES files, default 20,000, of 1 to 6 KB of text in
// 20 folders of 10 subfolders), put straight into a classic account of the stand-in world
// (standins/start) as a backup would have stored it. Each side takes it into a fresh folder:
// - rsync: Debian's client, started once with an argument list and RSYNC_PASSWORD in its
//   environment, recursive from the account's folder, with the options that matter for new
//   small files (-t, -z, --relative) and TCP_NODELAY, as the stand-in's rsync asks for;
// - the application: its core logged in to the account (no windows), the folder picked in the
//   restore tree and the target chosen; timed from the choice to the end of the shared two-engine
//   run, and on to the end of the application's jobs (the run's record is uploaded after it).
//
// While the restore goes on it is watched every few milliseconds, so the program also shows where
// the time went: the folder's enumeration before the first engine start, the lists handed over
// and started, the engine runs of the stand-in tool and the processor time of both sides.
//
// Two ratios are printed: the restore against the bare rsync, and against the bare rsync plus the
// one second per list and engine that the engine wrapper waits before it tells of an engine's end
// (the next list cannot start before), which is the floor no faster transfer can go under.
//
//   NV_BENCH_KEEP_TRACE=<file>   keeps a copy of the application's trace log
#include "BackupBench.h"
#include "BackupSet.h"
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "CoreLogin.h"
#include "DistributedNotificationCenter.h"
#include "EventLoopWait.h"
#include "FileSet.h"
#include "InteractiveRunHost.h"
#include "KeptTrace.h"
#include "NorvaneforMacController.h"
#include "ProcessorClock.h"
#include "RatioLine.h"
#include "StandinAccountStore.h"
#include "StandinWorld.h"
#include "Stopwatch.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace backupbench;

const QString kUser = QStringLiteral("alice");
// The account folder the tree is stored in, as a backup of "/home/alice/Set" stores it.
const QString kAccountFolder = QStringLiteral("/home/alice/Set");

QString freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QString::number(server.serverPort());
}

struct Side {
    bool ok = false;
    double seconds = 0;
    double processorSeconds = 0;
    QString error;
};

// What the restore was seen doing, in seconds from the folder's choice.
struct RestoreWatch {
    std::optional<double> firstEngineStart;
    std::optional<double> listingEnded;
    std::optional<double> runEnded;
    std::optional<double> jobsEnded;
    int listsStarted = 0;
    int engineRuns = 0;
    int toolRuns = 0;
    TwoEngineRun::Result::Outcome outcome = TwoEngineRun::Result::Outcome::Failed;
};

struct Scene {
    StandinWorld world{{{"SSLPort", freePort()}}};
    FileSet set;
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* shell = nullptr;
    Side rsync;
    Side restore;
    RestoreWatch watch;

    QString rsyncTarget() const { return world.path("restored/rsync"); }
    QString restoreTarget() const { return world.path("restored/application"); }
    bool logIn();
};

std::unique_ptr<Scene> gScene;

bool Scene::logIn() {
    world.putAccount(kUser, world.classicAccount(kPassword));
    // The engines write the rsync daemon's secrets as they start; the bare rsync has nobody to do it.
    StandinAccountStore(StandinStorage(world.storage())).writeRsyncSecrets();
    shell = CoreLogin(kUser, kPassword).logIn(center, &owner);
    // The login's own listing and quota jobs end before anything is timed.
    return shell && CoreLogin::jobsEnded(*shell);
}

Scene& scene() {
    return *gScene;
}

void BM_Rsync(benchmark::State& state) {
    Scene& s = scene();
    const QString rsync = QStandardPaths::findExecutable("rsync");
    if (rsync.isEmpty()) {
        BenchmarkRun::skip(state, "rsync is not installed");
        return;
    }
    QDir().mkpath(s.rsyncTarget());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("RSYNC_PASSWORD", kPassword);
    for (auto _ : state) {
        ::sync();
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        const double processor = ProcessorClock::seconds(RUSAGE_CHILDREN);
        const Stopwatch watch;
        process.start(rsync,
                      {"-r", "-t", "-z", "--relative", "--sockopts=TCP_NODELAY", "--port=" + s.world.port(),
                       kUser + "@127.0.0.1::tessary" + kAccountFolder, s.rsyncTarget()});
        const bool finished = process.waitForFinished(kRunTimeoutSeconds * 1000);
        s.rsync.seconds = watch.seconds();
        s.rsync.processorSeconds = ProcessorClock::seconds(RUSAGE_CHILDREN) - processor;
        s.rsync.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        s.rsync.error = QString::fromLocal8Bit(process.readAllStandardError());
        state.SetIterationTime(s.rsync.seconds);
        if (!s.rsync.ok)
            state.SkipWithError(qPrintable("rsync failed: " + s.rsync.error));
    }
    state.counters["files"] = storedUnder(s.rsyncTarget()).files;
}

// The engine runs of the stand-in tool since the given one: those with a list, the upload of the
// run's record left out.
int engineRunsSince(const StandinWorld& world, qsizetype since) {
    int runs = 0;
    for (const QStringList& arguments : world.toolRuns().mid(since))
        if (!arguments.filter("--files-from=").isEmpty() &&
            arguments.filter("backup_restore_logs_do_not_delete").isEmpty())
            ++runs;
    return runs;
}

// The restore button on the folder, the target chosen, and the restore watched to the end of the
// application's jobs.
void restoreAndWatch(Scene& s) {
    TSUtility::setRemoteDirectoryState(QStringLiteral("directory"), kAccountFolder);
    if (!s.shell->OnRestoreButton({kAccountFolder}, false)) {
        s.restore.error = "the restore button started nothing";
        return;
    }
    const qsizetype toolRunsBefore = s.world.toolRuns().size();
    RestoreWatch& watch = s.watch;
    // The stand-in world's servers are children of the bench too: only the run's count.
    const QSet<qint64> childrenBefore = EventLoopWait::children();
    const double processor = ProcessorClock::seconds(RUSAGE_SELF);
    const Stopwatch clock;
    s.shell->openPanelForRestoreDidEnd(s.restoreTarget());
    TwoEngineRun* run = s.shell->interactiveRunHost().run();
    if (!run || !run->isRestore()) {
        s.restore.error = "no restore run started";
        return;
    }
    QObject::connect(run, &TwoEngineRun::finished, run,
                     [&watch, &clock, run](const TwoEngineRun::Result& result) {
                         watch.runEnded = clock.seconds();
                         watch.outcome = result.outcome;
                         watch.listsStarted = run->listsStarted();
                     });
    // The run is not asked after its end: the application may have let it go by then.
    const auto poll = [&] {
        const double at = clock.seconds();
        if (!watch.firstEngineStart && !watch.runEnded && run->listsStarted() > 0)
            watch.firstEngineStart = at;
        const RestoreJob* job = s.shell->interactiveRunHost().restoreJob();
        if (!watch.listingEnded && job && !job->isListing())
            watch.listingEnded = at;
        // The run's record is uploaded by a child that starts after the run's end.
        if (watch.runEnded && !s.shell->isJobsInProgress() &&
            (EventLoopWait::children() - childrenBefore).isEmpty())
            watch.jobsEnded = at;
        return watch.jobsEnded.has_value();
    };
    const bool ended = EventLoopWait::until(poll, kRunTimeoutSeconds * 1000);
    watch.engineRuns = engineRunsSince(s.world, toolRunsBefore);
    watch.toolRuns = int(s.world.toolRuns().size() - toolRunsBefore);
    s.restore.processorSeconds = ProcessorClock::seconds(RUSAGE_SELF) - processor;
    s.restore.ok = ended && watch.outcome == TwoEngineRun::Result::Outcome::Completed;
    s.restore.seconds = watch.runEnded.value_or(clock.seconds());
    if (!s.restore.ok)
        s.restore.error = ended ? "the restore did not complete" : "the restore did not end in time";
    KeptTrace::keep(TSLocalizedString("InteractiveTraceFilePath"));
}

void BM_InteractiveRestore(benchmark::State& state) {
    Scene& s = scene();
    QDir().mkpath(s.restoreTarget());
    for (auto _ : state) {
        ::sync();
        restoreAndWatch(s);
        state.SetIterationTime(s.restore.seconds);
        if (!s.restore.ok)
            state.SkipWithError(qPrintable(s.restore.error));
    }
    state.counters["files"] = storedUnder(s.restoreTarget()).files;
}

void printPhase(const char* label, const std::optional<double>& from, const std::optional<double>& to) {
    if (from && to)
        std::printf("    %-46s %8.3f s\n", label, *to - *from);
    else
        std::printf("    %-46s (not seen)\n", label);
}

bool printStored(const Scene& s) {
    const Stored rsync = storedUnder(s.rsyncTarget() + kAccountFolder);
    const Stored restored = storedUnder(s.restoreTarget() + kAccountFolder);
    const bool complete = rsync.files == s.set.files && rsync.bytes == s.set.bytes &&
                          restored.files == s.set.files && restored.bytes == s.set.bytes;
    std::printf(
        "  files restored, of %d (%lld bytes): application %d (%lld bytes); rsync %d (%lld bytes); %s\n",
        s.set.files, s.set.bytes, restored.files, restored.bytes, rsync.files, rsync.bytes,
        complete ? "all of them on both sides" : "MISSING FILES");
    return complete;
}

int printReport() {
    const Scene& s = scene();
    if (!s.rsync.ok || !s.restore.ok) {
        if (!s.restore.error.isEmpty())
            std::printf("restore_vs_rsync: %s\n", qPrintable(s.restore.error));
        RatioLine::printMissingSide("restore_vs_rsync");
        return 1;
    }
    const RestoreWatch& w = s.watch;
    std::printf("\nrestore_vs_rsync: %d files, %.1f MB, in %d x %d folders\n", s.set.files,
                double(s.set.bytes) / 1e6, kFolders, kSubfolders);
    std::printf("  rsync, one run:                                 %8.3f s\n", s.rsync.seconds);
    std::printf("  application, folder chosen -> run ended:        %8.3f s\n", s.restore.seconds);
    // Against the bare rsync alone the goal cannot hold: the engines' one-second end notices are
    // part of every run. That ratio is shown for what it is; the goal is set against the floor below.
    RatioLine("rsync").ratio(s.restore.seconds, s.rsync.seconds, "elapsed").print();
    if (w.jobsEnded) {
        std::printf("  application, folder chosen -> its jobs ended:   %8.3f s (the application's work after "
                    "the run)\n",
                    *w.jobsEnded);
        RatioLine("rsync").ratio(*w.jobsEnded, s.rsync.seconds, "elapsed, to the jobs' end").print();
    }
    std::printf("\n  where the application's time went:\n");
    printPhase("choice -> first engine start (enumeration)", 0.0, w.firstEngineStart);
    printPhase("choice -> listing ended", 0.0, w.listingEnded);
    printPhase("first engine start -> run ended (engines)", w.firstEngineStart, w.runEnded);
    printPhase("run ended -> jobs ended", w.runEnded, w.jobsEnded);
    const int perEngine = (w.listsStarted + kEngines - 1) / kEngines;
    std::printf(
        "    lists started %d (about %d per engine, of up to %d names); engine runs %d; all tool runs %d\n",
        w.listsStarted, perEngine, kListPaths, w.engineRuns, w.toolRuns);
    if (w.firstEngineStart && w.runEnded && perEngine > 0)
        std::printf("    each list took an engine %.0f ms on average, from its start to the next\n",
                    (*w.runEnded - *w.firstEngineStart) * 1000 / perEngine);
    std::printf("    processor time: application %.3f s, rsync client %.3f s\n", s.restore.processorSeconds,
                s.rsync.processorSeconds);
    // No engine takes its next list before the wrapper has told of the last one's end, a second
    // later: that share of the run no transfer can remove, so the run is also set against it plus
    // rsync, as the backup program sets its run against its floor.
    if (w.runEnded && perEngine > 0) {
        const double floor = perEngine * kEngineEndNoticeSeconds;
        std::printf("  against %d lists per engine x %.0f s of end notice + one bare rsync (%.3f s):\n",
                    perEngine, kEngineEndNoticeSeconds, floor + s.rsync.seconds);
        RatioLine("(notices+rsync)")
            .ratio(*w.runEnded, floor + s.rsync.seconds, "elapsed")
            .goal(kGoal)
            .print();
    }
    return printStored(s) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    gScene = std::make_unique<Scene>();
    Scene& s = scene();
    if (!s.world.started() || !s.logIn()) {
        std::printf("restore_vs_rsync: the stand-in world did not start, or the login failed\n");
        return 1;
    }
    s.set = makeFileSet(s.world, "storage/data/" + kUser + kAccountFolder, "all-files.txt",
                        BenchSetting::intOr("NV_BENCH_FILES", 20000), kFolders);
    const int result = BenchmarkRun::run(
        &argc, argv, {{"BM_Rsync", BM_Rsync, 1}, {"BM_InteractiveRestore", BM_InteractiveRestore, 1}},
        printReport);
    s.shell = nullptr;
    gScene.reset();
    return result;
}
