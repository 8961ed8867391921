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
// starts it, against one bare recursive rsync of the same files (best of NV_BENCH_LIST_ROUNDS
// rounds, default 5), and compares the whole run with lists per engine x 1 s + the bare rsync
// of the whole set. Every reference rsync asks for TCP_NODELAY, as the stand-in's rsync does,
// so neither side waits on delayed acknowledgements the other is spared.
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "BestTime.h"
#include "Clock.h"
#include "HostPaths.h"
#include "ProcessCpu.h"
#include "ProcessorClock.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinAccountStore.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestTree.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 20;
constexpr int kSubfolders = 10;
constexpr int kPollMs = 5;
constexpr int kRunTimeoutSeconds = 900;
constexpr double kGoal = 1.3;
// The file-list writer's list size, and the wrapper's delay before it reports an engine's end.
constexpr int kListPaths = 950;
constexpr double kEngineEndNoticeSeconds = 1.0;
constexpr int kEngines = 2;
const QString kDaemonUser = QStringLiteral("alice");
const QString kRsyncUser = QStringLiteral("bob");
const QString kListUser = QStringLiteral("carol");
const QString kOneListToolUser = QStringLiteral("dave");
const QString kOneListRsyncUser = QStringLiteral("erin");
const QString kPassword = QStringLiteral("bench-secret");

double seconds(qint64 milliseconds) {
    return double(milliseconds) / 1000.0;
}

// Text of the given size from a small vocabulary: it compresses about as well as documents do,
// so the engines' compression is neither wasted nor unfairly helpful.
QByteArray textOfSize(QRandomGenerator& generator, int size) {
    static const QList<QByteArray> words{"backup", "schedule", "account", "folder", "invoice", "report",
                                         "the",    "of",       "and",     "2024",   "photo",   "draft",
                                         "notes",  "meeting",  "budget",  "plan",   "review",  "final"};
    QByteArray text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += words.at(int(generator.bounded(quint32(words.size()))));
        text += generator.bounded(12U) == 0 ? '\n' : ' ';
    }
    text.truncate(size);
    return text;
}

struct FileSet {
    QString root;
    QString list;
    int files = 0;
    qint64 bytes = 0;
};

FileSet makeFileSet(StandinWorld& world, const QString& folder, const QString& listName, int files,
                    int folders) {
    FileSet set{world.path(folder), world.path(listName), files, 0};
    QStringList paths;
    QRandomGenerator generator(20240611);
    TestTree(set.root, folders, kSubfolders, "Projects %1/Part_%2", "document %1.txt")
        .make(files, [&](int, const QString& path) {
            const QByteArray text = textOfSize(generator, 1024 + int(generator.bounded(5U * 1024U)));
            paths.append(path);
            set.bytes += text.size();
            return text;
        });
    world.writeList(listName, paths);
    return set;
}

struct Stored {
    int files = 0;
    qint64 bytes = 0;
};

Stored storedUnder(const QString& folder) {
    Stored stored;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++stored.files;
        stored.bytes += it.fileInfo().size();
    }
    return stored;
}

// New lines of the daemon's trace log, each with the time it was first seen. The daemon
// flushes the lines watched here as it writes them, so that time is when they were written,
// to within the poll.
class TraceWatch {
public:
    explicit TraceWatch(QString path) : mPath(std::move(path)) {}

    void poll(qint64 now) {
        QFile file(mPath);
        if (!file.open(QIODevice::ReadOnly))
            return;
        if (file.size() < mOffset)
            mOffset = 0;
        file.seek(mOffset);
        mPending += file.readAll();
        mOffset = file.pos();
        qsizetype end = 0;
        while ((end = mPending.indexOf('\n')) >= 0) {
            note(QString::fromUtf8(mPending.left(end)), now);
            mPending.remove(0, end + 1);
        }
    }
    std::optional<qint64> first(const QString& marker) const {
        const auto it = mFirst.constFind(marker);
        return it == mFirst.cend() ? std::nullopt : std::optional<qint64>(*it);
    }
    std::optional<qint64> last(const QString& marker) const {
        const auto it = mLast.constFind(marker);
        return it == mLast.cend() ? std::nullopt : std::optional<qint64>(*it);
    }
    int count(const QString& marker) const { return mCount.value(marker); }

    static const QStringList& markers() {
        static const QStringList all{"Initiating a configured schedule",
                                     "Start of ExecuteBackup",
                                     "Enumuration Done",
                                     "Start of fireBackupProcessForEnginge1WithFile",
                                     "Start of fireBackupProcessForEnginge2WithFile",
                                     "Start of processLoadSharingForEngine",
                                     "Start of processFinishedOfEngine",
                                     "Entering engine one retry block",
                                     "Entering engine two retry block",
                                     "Start of postScheduleSettings"};
        return all;
    }

private:
    void note(const QString& line, qint64 now) {
        for (const QString& marker : markers()) {
            if (!line.contains(marker))
                continue;
            if (!mFirst.contains(marker))
                mFirst.insert(marker, now);
            mLast.insert(marker, now);
            ++mCount[marker];
        }
    }

    QString mPath;
    qint64 mOffset = 0;
    QByteArray mPending;
    QMap<QString, qint64> mFirst;
    QMap<QString, qint64> mLast;
    QMap<QString, int> mCount;
};

// One child of the daemon: a transfer-tool process (an engine on a list, or a login check),
// from when it was first seen until it was seen gone, and the rsync it started.
struct ChildLife {
    qint64 first = 0;
    qint64 last = 0;
    QString list;
    int listLines = 0;
    qint64 rsyncPid = 0;
    qint64 rsyncFirst = 0;
    qint64 rsyncLast = 0;
    bool upload() const { return !list.isEmpty(); }
};

QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + "/children"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : file.readAll().split(' '))
            if (child.trimmed().toLongLong() > 0)
                children.append(child.trimmed().toLongLong());
    }
    return children;
}

QStringList commandLineOf(qint64 pid) {
    QFile file(QString("/proc/%1/cmdline").arg(pid));
    QStringList arguments;
    if (!file.open(QIODevice::ReadOnly))
        return arguments;
    for (const QByteArray& argument : file.readAll().split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    return arguments;
}

int lineCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    return int(text.count('\n')) + (text.isEmpty() || text.endsWith('\n') ? 0 : 1);
}

// The daemon's children, found through /proc without touching the daemon.
class ChildWatch {
public:
    explicit ChildWatch(qint64 daemonPid) : mDaemon(daemonPid) {}

    void poll(qint64 now) {
        for (const qint64 pid : childrenOf(mDaemon)) {
            if (!mFirstSeen.contains(pid))
                mFirstSeen.insert(pid, now);
            if (!mLives.contains(pid)) {
                // Between its fork and its exec a child still shows the daemon's command line.
                const QStringList arguments = commandLineOf(pid);
                if (!arguments.value(0).contains("transfer-tool"))
                    continue;
                mLives.insert(pid, started(arguments, mFirstSeen.value(pid)));
            }
            ChildLife& life = mLives[pid];
            life.last = now;
            watchRsync(pid, life, now);
        }
    }
    QList<ChildLife> lives() const { return mLives.values(); }

private:
    static ChildLife started(const QStringList& arguments, qint64 first) {
        ChildLife life;
        life.first = life.last = first;
        for (const QString& argument : arguments)
            if (argument.startsWith("--files-from="))
                life.list = argument.mid(13);
        // The daemon writes the list before it starts the engine, and the next list only after
        // this engine has ended.
        if (life.upload())
            life.listLines = lineCount(life.list);
        return life;
    }
    static void watchRsync(qint64 pid, ChildLife& life, qint64 now) {
        for (const qint64 child : childrenOf(pid)) {
            if (life.rsyncPid == 0) {
                life.rsyncPid = child;
                life.rsyncFirst = now;
            }
            if (child == life.rsyncPid)
                life.rsyncLast = now;
        }
    }

    qint64 mDaemon;
    QMap<qint64, qint64> mFirstSeen;
    QMap<qint64, ChildLife> mLives;
};

// Processor time of a process itself and of its children it has waited for, in seconds.
struct ProcessorTime {
    double self = 0;
    double children = 0;
};

ProcessorTime processorTimeOf(qint64 pid) {
    const std::optional<ProcessCpu> cpu = ProcessCpu::of(pid);
    if (!cpu)
        return {};
    const double tick = ProcessCpu::ticksPerSecond();
    return {double(cpu->selfTicks) / tick, double(cpu->childrenTicks) / tick};
}

struct DaemonRun {
    bool ended = false;
    qint64 endMs = 0;
    ProcessorTime processor;
    QList<ChildLife> children;
    std::optional<TraceWatch> trace;
};

struct RsyncRun {
    QStringList arguments;
    bool ok = false;
    qint64 ms = 0;
    double processorSeconds = 0;
    QString error;
};

// The stand-in transfer tool on one list, run as an engine runs it.
struct ToolRun {
    QString program;
    QStringList arguments;
    BestTime best;
    bool ok = false;
    QString error;
};

struct Scene {
    StandinWorld world;
    FileSet set;
    FileSet oneList;
    std::optional<DaemonRun> daemon;
    RsyncRun rsync;
    RsyncRun listRsync;
    RsyncRun oneListRsync;
    BestTime oneListRsyncBest;
    ToolRun oneListTool;

    Scene() {
        if (!world.started())
            return;
        // The daemon reads its table afresh; this process has no use for the port in it.
        const QString tablePath = qEnvironmentVariable("NORVANE_RESOURCES") + "/Localizable.plist";
        QVariantMap table = PropertyList::readDictionary(tablePath);
        table["NonSSLPort"] = world.port();
        PropertyList::write(tablePath, table);
        world.putAccount(kDaemonUser, world.classicAccount(kPassword));
        world.putAccount(kOneListToolUser, world.classicAccount(kPassword));
        // The engines write the rsync daemon's secrets as they start; the bare rsync runs have
        // nobody to do it, so it is done here, with the account folders the daemon serves.
        for (const QString& user : {kRsyncUser, kListUser, kOneListRsyncUser}) {
            world.putAccount(user, world.classicAccount(kPassword));
            QDir().mkpath(world.storage() + "/data/" + user);
            QFile::setPermissions(world.storage() + "/data/" + user,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        StandinAccountStore(StandinStorage(world.storage())).writeRsyncSecrets();
        set = makeFileSet(world, "home/alice/Set", "all-files.txt",
                          BenchSetting::intOr("NV_BENCH_FILES", 20000), kFolders);
        oneList = makeFileSet(world, "home/alice/One list", "one-list.txt", kListPaths, 1);
        rsync.arguments = bareRsync(set.root, kRsyncUser);
        listRsync.arguments = {"-t",
                               "-z",
                               "--relative",
                               "--sockopts=TCP_NODELAY",
                               "--port=" + world.port(),
                               "--files-from=" + set.list,
                               "/",
                               kListUser + "@127.0.0.1::tessary/"};
        oneListRsync.arguments = bareRsync(oneList.root, kOneListRsyncUser);
        oneListTool.program = TSLocalizedString("SchedulerExecuterPath");
        oneListTool.arguments = world.classicEngineArguments(world.path("one-list-errors.txt"), oneList.list,
                                                             kOneListToolUser + "@127.0.0.1::tessary/");
    }
    QStringList bareRsync(const QString& root, const QString& user) const {
        return {"-r",
                "-t",
                "-z",
                "--relative",
                "--sockopts=TCP_NODELAY",
                "--port=" + world.port(),
                root,
                user + "@127.0.0.1::tessary/"};
    }
    // Each round sends new files: what an earlier round stored is removed first.
    void clearStored(const QString& user) const {
        const QString folder = world.storage() + "/data/" + user;
        for (const QString& entry :
             QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            QDir(folder + "/" + entry).removeRecursively();
    }
    QString storedSet(const QString& user) const { return world.stored(user, set.root.mid(1)); }
};

// Made in main and destroyed before main returns: the stand-in rsync daemon is stopped and the
// temporary root removed while the application still exists.
std::unique_ptr<Scene> gScene;

Scene& scene() {
    return *gScene;
}

// Runs a program with the account's password in its environment; the time and processor time
// go into run.
void runProgram(const QString& program, RsyncRun& run) {
    // No run may pay for the writes of the one before still going to disk.
    ::sync();
    if (program.isEmpty()) {
        run.error = "the program is not installed";
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("RSYNC_PASSWORD", kPassword);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    const double processor = ProcessorClock::seconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    process.start(program, run.arguments);
    const bool finished = process.waitForFinished(kRunTimeoutSeconds * 1000);
    run.ms = timer.elapsed();
    run.processorSeconds = ProcessorClock::seconds(RUSAGE_CHILDREN) - processor;
    run.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.error = run.ok ? QString() : QString::fromLocal8Bit(process.readAllStandardError());
}

void runRsync(RsyncRun& run) {
    runProgram(QStandardPaths::findExecutable("rsync"), run);
}

QString stateCode() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("SchedulerState"));
}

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

bool runHasEnded(const QDateTime& nextTime) {
    return stateCode() == "0" && SchedulesArchive::read().value(0).scheduleTime() == nextTime;
}

// NV_BENCH_KEEP_TRACE names a file that gets a copy of the daemon's trace log, for a closer
// look after the temporary root is gone.
void keepTrace() {
    const QString copy = qEnvironmentVariable("NV_BENCH_KEEP_TRACE");
    if (copy.isEmpty())
        return;
    QFile::remove(copy);
    QFile::copy(TSLocalizedString("DaemonTraceFilePath"), copy);
}

// Saves the job due now and watches the daemon until the run has ended; times are in
// milliseconds from the save.
DaemonRun runScheduledBackup(const Scene& s, qint64 daemonPid) {
    const QString backupSet = s.world.path("alice-backupset.plist");
    PropertyList::write(backupSet, QVariantList{s.set.root});
    const QDateTime now = Clock::now().addSecs(-1);
    const QDateTime due(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    DaemonRun run;
    run.trace.emplace(TSLocalizedString("DaemonTraceFilePath"));
    ChildWatch children(daemonPid);
    const ProcessorTime before = processorTimeOf(daemonPid);
    if (!SchedulesArchive::write({dailyJob(due, backupSet)}))
        return run;
    QElapsedTimer timer;
    timer.start();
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
    run.trace->poll(timer.elapsed());
    run.children = children.lives();
    const ProcessorTime after = processorTimeOf(daemonPid);
    run.processor = {after.self - before.self, after.children - before.children};
    keepTrace();
    return run;
}

void timeRsync(benchmark::State& state, RsyncRun& run, const QString& user) {
    for (auto _ : state) {
        runRsync(run);
        state.SetIterationTime(seconds(run.ms));
        if (!run.ok)
            state.SkipWithError(qPrintable("rsync failed: " + run.error));
    }
    state.counters["files"] = storedUnder(scene().storedSet(user)).files;
}

void BM_Rsync(benchmark::State& state) {
    timeRsync(state, scene().rsync, kRsyncUser);
}

void BM_RsyncFilesFromLikeTheEngines(benchmark::State& state) {
    timeRsync(state, scene().listRsync, kListUser);
}

// One round per iteration, each into an emptied account folder; the best round counts.
void timeOneList(benchmark::State& state, const QString& user, const std::function<bool(RsyncRun&)>& round,
                 BestTime& best) {
    for (auto _ : state) {
        scene().clearStored(user);
        RsyncRun run;
        if (!round(run)) {
            state.SkipWithError(qPrintable("the round failed: " + run.error));
            break;
        }
        state.SetIterationTime(seconds(run.ms));
        best.add(seconds(run.ms));
    }
    state.counters["files"] = storedUnder(scene().world.stored(user, scene().oneList.root.mid(1))).files;
}

void BM_OneListRsync(benchmark::State& state) {
    Scene& s = scene();
    timeOneList(
        state, kOneListRsyncUser,
        [&s](RsyncRun& run) {
            run.arguments = s.oneListRsync.arguments;
            runRsync(run);
            return run.ok;
        },
        s.oneListRsyncBest);
}

void BM_OneListStandinTool(benchmark::State& state) {
    Scene& s = scene();
    timeOneList(
        state, kOneListToolUser,
        [&s](RsyncRun& run) {
            run.arguments = s.oneListTool.arguments;
            runProgram(s.oneListTool.program, run);
            s.oneListTool.ok = run.ok;
            s.oneListTool.error = run.error;
            return run.ok;
        },
        s.oneListTool.best);
}

void BM_DaemonScheduledBackup(benchmark::State& state) {
    Scene& s = scene();
    QProcess daemon;
    startDaemon(daemon, s.world);
    if (!daemon.waitForStarted() || !waitFor([] { return stateCode() == "0"; }, 30)) {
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

// One run each: every run needs a fresh account folder, and a run of the daemon takes long.
void registerBenchmarks() {
    BenchmarkRun::add({"BM_Rsync", BM_Rsync, 1});
    BenchmarkRun::add({"BM_DaemonScheduledBackup", BM_DaemonScheduledBackup, 1});
    BenchmarkRun::add({"BM_RsyncFilesFromLikeTheEngines", BM_RsyncFilesFromLikeTheEngines, 1});
    const int rounds = BenchSetting::intOr("NV_BENCH_LIST_ROUNDS", 5);
    BenchmarkRun::add({"BM_OneListRsync", BM_OneListRsync, rounds});
    BenchmarkRun::add({"BM_OneListStandinTool", BM_OneListStandinTool, rounds});
}

QString optionalSeconds(const std::optional<qint64>& from, const std::optional<qint64>& to) {
    return from && to ? QString::asprintf("%8.3f s", seconds(*to - *from)) : QString("       (not seen)");
}

std::optional<qint64> lastEngineEnd(const QList<ChildLife>& lives) {
    std::optional<qint64> last;
    for (const ChildLife& life : lives)
        if (life.upload())
            last = std::max(last.value_or(life.last), life.last);
    return last;
}

void printPhase(const char* label, const std::optional<qint64>& from, const std::optional<qint64>& to) {
    std::printf("    %-44s %s\n", label, qPrintable(optionalSeconds(from, to)));
}

void printPhases(const DaemonRun& run) {
    const TraceWatch& trace = *run.trace;
    const auto first = [&](const char* marker) { return trace.first(marker); };
    std::printf("\n  where the daemon's time went (from the trace and its child processes):\n");
    printPhase("save -> dispatch (schedule tick)", 0, first("Initiating a configured schedule"));
    printPhase("dispatch -> Start of ExecuteBackup", first("Initiating a configured schedule"),
               first("Start of ExecuteBackup"));
    printPhase("ExecuteBackup -> first engine start", first("Start of ExecuteBackup"),
               first("Start of fireBackupProcessForEnginge1WithFile"));
    printPhase("ExecuteBackup -> enumeration done", first("Start of ExecuteBackup"),
               first("Enumuration Done"));
    printPhase("last engine process end -> its end noticed", lastEngineEnd(run.children),
               trace.last("Start of processFinishedOfEngine"));
    printPhase("end noticed -> postScheduleSettings", trace.last("Start of processFinishedOfEngine"),
               first("Start of postScheduleSettings"));
    printPhase("postScheduleSettings -> run seen ended", first("Start of postScheduleSettings"), run.endMs);
    std::printf(
        "    engine starts: first %d + later lists %d, engine ends %d, retries %d\n",
        trace.count("Start of fireBackupProcessForEnginge1WithFile") +
            trace.count("Start of fireBackupProcessForEnginge2WithFile"),
        trace.count("Start of processLoadSharingForEngine"), trace.count("Start of processFinishedOfEngine"),
        trace.count("Entering engine one retry block") + trace.count("Entering engine two retry block"));
}

struct EngineFigures {
    int uploads = 0;
    int others = 0;
    qint64 othersMs = 0;
    qint64 lifeMs = 0;
    qint64 rsyncMs = 0;
    int listLines = 0;
    int smallestList = 0;
    int largestList = 0;
    qint64 gapMs = 0;
    qint64 largestGapMs = 0;
    int gaps = 0;
};

EngineFigures engineFigures(QList<ChildLife> lives) {
    std::sort(lives.begin(), lives.end(),
              [](const ChildLife& a, const ChildLife& b) { return a.first < b.first; });
    EngineFigures figures;
    QMap<QString, qint64> lastEndOfSlot;
    for (const ChildLife& life : lives) {
        if (!life.upload()) {
            ++figures.others;
            figures.othersMs += life.last - life.first;
            continue;
        }
        ++figures.uploads;
        figures.lifeMs += life.last - life.first;
        figures.rsyncMs += life.rsyncPid ? life.rsyncLast - life.rsyncFirst : 0;
        figures.listLines += life.listLines;
        figures.smallestList =
            figures.uploads == 1 ? life.listLines : std::min(figures.smallestList, life.listLines);
        figures.largestList = std::max(figures.largestList, life.listLines);
        // Each engine slot has its own list file: the pause is from that slot's last engine's
        // end to this one's start.
        if (lastEndOfSlot.contains(life.list)) {
            const qint64 gap = life.first - lastEndOfSlot.value(life.list);
            figures.gapMs += gap;
            figures.largestGapMs = std::max(figures.largestGapMs, gap);
            ++figures.gaps;
        }
        lastEndOfSlot.insert(life.list, life.last);
    }
    return figures;
}

void printEngines(const DaemonRun& run) {
    const EngineFigures f = engineFigures(run.children);
    if (f.uploads == 0) {
        std::printf("    no engine process was seen\n");
        return;
    }
    std::printf("    engine processes: %d, on lists of %d to %d paths (%d in all)\n", f.uploads,
                f.smallestList, f.largestList, f.listLines);
    std::printf("    engine process lifetime: %8.3f s in all, %6.0f ms each on average\n", seconds(f.lifeMs),
                double(f.lifeMs) / f.uploads);
    std::printf("    rsync inside the engines: %7.3f s in all, %6.0f ms each on average "
                "(the rest, %.0f ms each, is the transfer tool around it)\n",
                seconds(f.rsyncMs), double(f.rsyncMs) / f.uploads, double(f.lifeMs - f.rsyncMs) / f.uploads);
    if (f.gaps > 0)
        std::printf("    pause from an engine's end to the next start on its list: %6.0f ms on average, "
                    "%6.0f ms at most, %7.3f s in all\n",
                    double(f.gapMs) / f.gaps, double(f.largestGapMs), seconds(f.gapMs));
    std::printf("    other children (login checks and such): %d, %7.3f s in all\n", f.others,
                seconds(f.othersMs));
}

bool printStored(const Scene& s) {
    const std::pair<QString, const char*> sides[] = {
        {kDaemonUser, "daemon"}, {kRsyncUser, "rsync"}, {kListUser, "rsync --files-from"}};
    bool complete = true;
    std::printf("  files stored, of %d (%lld bytes):", s.set.files, s.set.bytes);
    for (const auto& [user, label] : sides) {
        const Stored stored = storedUnder(s.storedSet(user));
        complete = complete && stored.files == s.set.files && stored.bytes == s.set.bytes;
        std::printf(" %s %d (%lld bytes);", label, stored.files, stored.bytes);
    }
    std::printf(" %s\n", complete ? "all of them everywhere" : "MISSING FILES");
    return complete;
}

void printProcessorTimes(const Scene& s) {
    const ProcessorTime& daemon = s.daemon->processor;
    std::printf("    processor time: daemon %.3f s, its engines with their rsync %.3f s; "
                "rsync client %.3f s (the bare run), %.3f s (the --files-from run)\n",
                daemon.self, daemon.children, s.rsync.processorSeconds, s.listRsync.processorSeconds);
}

// One list's cost against bare rsync, the floor of the run it gives, and the run against the
// floor's share that no transfer can remove plus one bare rsync of the whole set.
void printFloor(const Scene& s, double run) {
    if (!s.oneListTool.best.known() || !s.oneListRsyncBest.known()) {
        std::printf("  one list: %s\n", s.oneListTool.ok
                                            ? "the bare rsync did not finish"
                                            : qPrintable("the stand-in failed: " + s.oneListTool.error));
        return;
    }
    const double tool = s.oneListTool.best.seconds();
    const double bare = s.oneListRsyncBest.seconds();
    std::printf("\n  one list of %d files, best of %d rounds (TCP_NODELAY on both sides):\n", s.oneList.files,
                BenchSetting::intOr("NV_BENCH_LIST_ROUNDS", 5));
    std::printf("    stand-in transfer tool, as an engine starts it: %8.3f s\n", tool);
    std::printf(
        "    rsync -r of the same files:                     %8.3f s   ratio %.2f (goal: at or under %.2f)\n",
        bare, tool / bare, kGoal);
    const int uploads = engineFigures(s.daemon->children).uploads;
    const int listsPerEngine = (uploads + kEngines - 1) / kEngines;
    const double floor = listsPerEngine * (kEngineEndNoticeSeconds + tool);
    const double reference = listsPerEngine * kEngineEndNoticeSeconds + seconds(s.rsync.ms);
    std::printf("  the run's floor: %d lists per engine x (%.0f s + %.3f s) = %8.3f s; the run took %.3f s\n",
                listsPerEngine, kEngineEndNoticeSeconds, tool, floor, run);
    std::printf(
        "  the run against %d x %.0f s + one bare rsync (%.3f s): ratio %.2f (goal: at or under %.2f)\n",
        listsPerEngine, kEngineEndNoticeSeconds, reference, run / reference, kGoal);
}

int printReport(const Scene& s) {
    if (!s.rsync.ok || !s.daemon || !s.daemon->ended) {
        std::printf("backup_vs_rsync: both sides must finish to give a ratio\n");
        return 1;
    }
    const DaemonRun& run = *s.daemon;
    const double rsync = seconds(s.rsync.ms);
    const std::optional<qint64> execute = run.trace->first("Start of ExecuteBackup");
    const std::optional<qint64> engine = run.trace->first("Start of fireBackupProcessForEnginge1WithFile");
    std::printf("\nbackup_vs_rsync: %d files, %.1f MB, in %d x %d folders\n", s.set.files,
                double(s.set.bytes) / 1e6, kFolders, kSubfolders);
    std::printf("  rsync %s\n", qPrintable(s.rsync.arguments.join(' ')));
    std::printf("  rsync, one run:                               %8.3f s\n", rsync);
    std::printf("  daemon, job saved -> run ended:               %8.3f s   ratio %.2f\n", seconds(run.endMs),
                seconds(run.endMs) / rsync);
    if (execute)
        std::printf(
            "  daemon, Start of ExecuteBackup -> run ended:  %8.3f s   ratio %.2f (the goal is against the "
            "floor, below)\n",
            seconds(run.endMs - *execute), seconds(run.endMs - *execute) / rsync);
    if (engine)
        std::printf("  daemon, first engine start -> run ended:      %8.3f s   ratio %.2f\n",
                    seconds(run.endMs - *engine), seconds(run.endMs - *engine) / rsync);
    printPhases(run);
    printEngines(run);
    if (s.listRsync.ok)
        std::printf("    for comparison, one rsync run given all files the engines' way (--files-from, "
                    "absolute paths from \"/\"): %.3f s\n",
                    seconds(s.listRsync.ms));
    printProcessorTimes(s);
    if (execute)
        printFloor(s, seconds(run.endMs - *execute));
    return printStored(s) ? 0 : 1;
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
