#include "WholeRun.h"

#include "BackupBench.h"
#include "BenchmarkRun.h"
#include "Clock.h"
#include "HostPaths.h"
#include "KeptTrace.h"
#include "ProcessCpu.h"
#include "PropertyList.h"
#include "Scene.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace backupbench {

namespace {

// A process that can't be read gives zero for both times.
ProcessorTime processorTimeOf(qint64 pid) {
    const std::optional<ProcessCpu> cpu = ProcessCpu::of(pid);
    if (!cpu)
        return {};
    const double tick = ProcessCpu::ticksPerSecond();
    return {double(cpu->selfTicks) / tick, double(cpu->childrenTicks) / tick};
}

QString stateCode() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("SchedulerState"));
}

// The last check after the deadline catches a condition that came true during the final 50 ms
// sleep.
bool waitFor(const std::function<bool()>& condition, int secondsToWait) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < secondsToWait * 1000) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

void startDaemon(QProcess& daemon, const StandinWorld& world) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NORVANE_CONSOLE_USER", HostPaths::userName());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    daemon.setProcessEnvironment(environment);
    daemon.setStandardOutputFile(world.path("daemon-output.txt"));
    // Both streams share one file, so this one appends instead of truncating what standard output
    // opened.
    daemon.setStandardErrorFile(world.path("daemon-output.txt"), QIODevice::Append);
    daemon.start(QStringLiteral(NORVANE_DAEMON_PROGRAM), {});
}

NorvaneScheduleItem dailyJob(const QDateTime& due, const QString& backupSet) {
    NorvaneScheduleItem item;
    item.setScheduleTime(due);
    item.setFrequency(2);
    item.setStatus(0);
    item.setUsername(kDaemonUser);
    item.setNorvaneUserName(kDaemonUser);
    item.setPassword(tessaryExtension::encryptedString(kPassword));
    item.setServerName("127.0.0.1");
    item.setUserAtServer(kDaemonUser + "@127.0.0.1::tessary");
    item.setProcessReferenceFile(backupSet);
    return item;
}

QString sessionLog() {
    const QString folder = TSLocalizedString("SessionLogsFolderPath");
    const QStringList logs = QDir(folder).entryList({"Schedule *"}, QDir::Files);
    return logs.isEmpty() ? QString() : tessaryExtension::loadStringFromFile(folder + "/" + logs[0]);
}

// Idle alone isn't enough: the state is also "0" before the daemon takes up the job. The first
// schedule having moved to its next time shows that the job was handled.
bool runHasEnded(const QDateTime& nextTime) {
    return stateCode() == "0" && SchedulesArchive::read().value(0).scheduleTime() == nextTime;
}

// Saves the job due now and watches the daemon until the run has ended; times are in
// milliseconds from the save.
DaemonRun runScheduledBackup(const Scene& s, qint64 daemonPid) {
    const QString backupSet = s.world.path("alice-backupset.plist");
    PropertyList::write(backupSet, QVariantList{s.set.root});
    const QDateTime now = Clock::now().addSecs(-1);
    // Whole seconds, already past: a save at 10:15:30.700 makes the job due at 10:15:29.000, and
    // the run counts as ended once the archive shows 10:15:29.000 of the next day.
    const QDateTime due(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    DaemonRun run;
    run.trace.emplace(TSLocalizedString("DaemonTraceFilePath"));
    ChildWatch children(daemonPid);
    // Taken before the save, so the processor time of the daemon's own start is subtracted below.
    const ProcessorTime before = processorTimeOf(daemonPid);
    if (!SchedulesArchive::write({dailyJob(due, backupSet)}))
        return run;
    QElapsedTimer timer;
    timer.start();
    // On a timeout or the daemon's death the loop leaves ended false and endMs 0, which the caller
    // reports as an error.
    while (timer.elapsed() < kRunTimeoutSeconds * 1000 && StandinWorld::processRuns(daemonPid)) {
        const qint64 at = timer.elapsed();
        run.trace->poll(at);
        children.poll(at);
        if (runHasEnded(due.addDays(1))) {
            run.ended = true;
            run.endMs = at;
            break;
        }
        QThread::msleep(kPollMs);
    }
    // Picks up lines written since the last poll in the loop.
    run.trace->poll(timer.elapsed());
    run.children = children.lives();
    const ProcessorTime after = processorTimeOf(daemonPid);
    run.processor = {after.self - before.self, after.children - before.children};
    KeptTrace::keep(TSLocalizedString("DaemonTraceFilePath"));
    return run;
}

// The user must be the one the run's arguments were built for, or the files counter looks in
// another account's folder. The time is the one taken inside runProgram, which leaves out its
// sync.
void timeRsync(benchmark::State& state, RsyncRun& run, const QString& user) {
    for (auto _ : state) {
        runRsync(run);
        state.SetIterationTime(seconds(run.ms));
        if (!run.ok)
            state.SkipWithError(qPrintable("rsync failed: " + run.error));
    }
    state.counters["files"] = storedUnder(scene().storedSet(user)).files;
}

} // namespace

void BM_Rsync(benchmark::State& state) {
    timeRsync(state, scene().rsync, kRsyncUser);
}

void BM_RsyncFilesFromLikeTheEngines(benchmark::State& state) {
    timeRsync(state, scene().listRsync, kListUser);
}

void BM_DaemonScheduledBackup(benchmark::State& state) {
    Scene& s = scene();
    QProcess daemon;
    startDaemon(daemon, s.world);
    if (!daemon.waitForStarted() || !waitFor([] { return stateCode() == "0"; }, 30)) {
        // Returning here destroys the QProcess, which kills a daemon still running.
        BenchmarkRun::skip(state, "the daemon did not come up idle");
        return;
    }
    // The daemon's own start (tables, first schedule pass) is over before the job is saved.
    QThread::sleep(2);
    ::sync();
    for (auto _ : state) {
        s.daemon = runScheduledBackup(s, daemon.processId());
        state.SetIterationTime(seconds(s.daemon->endMs));
        if (!s.daemon->ended) {
            std::printf("the session log of the run:\n%s\n", qPrintable(sessionLog()));
            state.SkipWithError("the scheduled run did not end in time, or the daemon did");
        }
    }
    daemon.kill();
    daemon.waitForFinished();
    state.counters["files"] = storedUnder(s.storedSet(kDaemonUser)).files;
}

} // namespace backupbench
