// The application's backup of the set against one bare rsync of the same files to the same rsync
// daemon, in the same run, printed beside the daemon's scheduled backup of the same set against
// the same rsync run: the application's side of the shared two-engine run should cost what the
// daemon's side costs.
//
// The scene is the backup program's (backup_vs_rsync): NV_BENCH_FILES files (default 20,000) of 1
// to 6 KB of text in 20 folders of 10 subfolders, sent into fresh account folders of the stand-in
// world:
// - rsync: Debian's client, once, recursive, with -t, -z, --relative and TCP_NODELAY;
// - the daemon: a due daily job of norvane-daemon, timed from its "Start of ExecuteBackup" to the
//   run's end (its schedule tick before it is not the backup's cost);
// - the application: its core logged in to a classic account (no windows), timed from the backup
//   button to the end of the shared two-engine run, and on to the end of its jobs.
//
//   NV_BENCH_KEEP_TRACE=<file>   keeps a copy of the application's trace log
#include "BackupBench.h"
#include "BackupSet.h"
#include "BenchmarkRun.h"
#include "CoreLogin.h"
#include "DistributedNotificationCenter.h"
#include "EventLoopWait.h"
#include "InteractiveRunHost.h"
#include "KeptTrace.h"
#include "NorvaneforMacController.h"
#include "RatioLine.h"
#include "Scene.h"
#include "StandinAccountStore.h"
#include "Stopwatch.h"
#include "TSLocalizedString.h"
#include "WholeRun.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

using namespace backupbench;

const QString kApplicationUser = QStringLiteral("frank");

struct ApplicationSide {
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* shell = nullptr;
    bool ok = false;
    double runSeconds = 0;
    std::optional<double> jobsSeconds;
    QString error;

    bool logIn();
};

std::unique_ptr<ApplicationSide> gApplication;

bool ApplicationSide::logIn() {
    shell = CoreLogin(kApplicationUser, kPassword).logIn(center, &owner);
    // The login's own listing and quota jobs end before anything is timed.
    return shell && CoreLogin::jobsEnded(*shell);
}

void backUpAndWatch(ApplicationSide& side, const QString& setRoot) {
    side.shell->backupSet().setSelectedFilePaths({setRoot});
    // The stand-in world's servers are children of the bench too: only the run's count.
    const QSet<qint64> childrenBefore = EventLoopWait::children();
    const Stopwatch clock;
    if (side.shell->executeBackupFrom(NorvaneforMacController::BackupOrigin::Button) !=
        NorvaneforMacController::BackupStart::Started) {
        side.error = "the backup button started nothing";
        return;
    }
    TwoEngineRun* run = side.shell->interactiveRunHost().run();
    std::optional<TwoEngineRun::Result::Outcome> outcome;
    QObject::connect(run, &TwoEngineRun::finished, run, [&](const TwoEngineRun::Result& result) {
        side.runSeconds = clock.seconds();
        outcome = result.outcome;
    });
    // The run's record is uploaded by a child that starts after the run's end.
    const bool ended = EventLoopWait::until(
        [&] {
            if (outcome && !side.jobsSeconds && !side.shell->isJobsInProgress() &&
                (EventLoopWait::children() - childrenBefore).isEmpty())
                side.jobsSeconds = clock.seconds();
            return side.jobsSeconds.has_value();
        },
        kRunTimeoutSeconds * 1000);
    side.ok = ended && outcome == TwoEngineRun::Result::Outcome::Completed;
    if (!side.ok)
        side.error = ended ? "the backup did not complete" : "the backup did not end in time";
    KeptTrace::keep(TSLocalizedString("InteractiveTraceFilePath"));
}

void BM_InteractiveBackup(benchmark::State& state) {
    ApplicationSide& side = *gApplication;
    for (auto _ : state) {
        ::sync();
        backUpAndWatch(side, scene().set.root);
        state.SetIterationTime(side.runSeconds);
        if (!side.ok)
            state.SkipWithError(qPrintable(side.error));
    }
    state.counters["files"] = storedUnder(scene().storedSet(kApplicationUser)).files;
}

int printReport() {
    const Scene& s = scene();
    const ApplicationSide& application = *gApplication;
    const std::optional<qint64> execute =
        s.daemon && s.daemon->trace ? s.daemon->trace->first("Start of ExecuteBackup") : std::nullopt;
    if (!s.rsync.ok || !application.ok || !s.daemon || !s.daemon->ended || !execute) {
        if (!application.error.isEmpty())
            std::printf("interactive_backup_vs_rsync: %s\n", qPrintable(application.error));
        RatioLine::printMissingSide("interactive_backup_vs_rsync");
        return 1;
    }
    const double rsync = seconds(s.rsync.ms);
    const double daemon = seconds(s.daemon->endMs - *execute);
    std::printf("\ninteractive_backup_vs_rsync: %d files, %.1f MB, in %d x %d folders\n", s.set.files,
                double(s.set.bytes) / 1e6, kFolders, kSubfolders);
    std::printf("  rsync, one run:                                   %8.3f s\n", rsync);
    std::printf("  application, backup button -> run ended:          %8.3f s\n", application.runSeconds);
    RatioLine("rsync").ratio(application.runSeconds, rsync, "elapsed, the application").print();
    std::printf("  daemon, Start of ExecuteBackup -> run ended:      %8.3f s\n", daemon);
    RatioLine("rsync").ratio(daemon, rsync, "elapsed, the daemon").print();
    if (application.jobsSeconds)
        std::printf("  application, backup button -> its jobs ended:     %8.3f s (its work after the run)\n",
                    *application.jobsSeconds);
    const double difference = std::abs(application.runSeconds / rsync - daemon / rsync) / (daemon / rsync);
    std::printf("  the two ratios differ by %.1f %% of the daemon's (goal: at most 10 %%)\n",
                difference * 100);
    const Stored stored = storedUnder(s.storedSet(kApplicationUser));
    const bool complete = stored.files == s.set.files && stored.bytes == s.set.bytes;
    std::printf("  files stored by the application, of %d (%lld bytes): %d (%lld bytes); %s\n", s.set.files,
                s.set.bytes, stored.files, stored.bytes, complete ? "all of them" : "MISSING FILES");
    return complete ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    gScene = std::make_unique<Scene>();
    gApplication = std::make_unique<ApplicationSide>();
    Scene& s = scene();
    if (!s.world.started()) {
        std::printf("interactive_backup_vs_rsync: the stand-in world did not start\n");
        return 1;
    }
    s.world.putAccount(kApplicationUser, s.world.classicAccount(kPassword));
    StandinAccountStore(StandinStorage(s.world.storage())).writeRsyncSecrets();
    if (!gApplication->logIn()) {
        std::printf("interactive_backup_vs_rsync: the application's login failed\n");
        return 1;
    }
    // The daemon runs and is stopped before the application's run, so the two never share the
    // machine.
    const int result = BenchmarkRun::run(&argc, argv,
                                         {{"BM_Rsync", BM_Rsync, 1},
                                          {"BM_DaemonScheduledBackup", BM_DaemonScheduledBackup, 1},
                                          {"BM_InteractiveBackup", BM_InteractiveBackup, 1}},
                                         printReport);
    gApplication->shell = nullptr;
    gApplication.reset();
    gScene.reset();
    return result;
}
