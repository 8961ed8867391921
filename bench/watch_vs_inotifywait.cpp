// Continuous protection's watcher against inotifywait.
//
// Set-up: the time and memory to watch a tree of NV_BENCH_FOLDERS folders (default 100,000; 100
// folders of 1,000 subfolders each), ours (FileSystemEvents, from the start of its reading until
// every watch is in place) beside `inotifywait -r -m` on the same tree (from its start until it
// says "Watches established."). Each side's best of NV_BENCH_ROUNDS rounds (default 3) is taken;
// memory is ours the growth of this process while watching, inotifywait's its largest resident
// size. Goal: set-up no slower than inotifywait.
//
// Latency: NV_BENCH_EVENTS writes (default 10,000), each a new file in a watched folder, timed
// from the write until its path is in the continuous-protection queue (FSWatcher, its filter and
// SafeArray, as the daemon wires them). Goal: the 99th percentile under 100 ms.
#include "FSData.h"
#include "FSWatcher.h"
#include "FSWatcherDelegate.h"
#include "FileSystemEvents.h"
#include "SafeArray.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int settingOr(const char* name, int fallback) {
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

std::optional<double> best(std::optional<double> current, double value) {
    return current ? std::min(*current, value) : value;
}

double residentMiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

struct Scene {
    Scene() {
        folders = settingOr("NV_BENCH_FOLDERS", 100000);
        rounds = settingOr("NV_BENCH_ROUNDS", 3);
        events = settingOr("NV_BENCH_EVENTS", 10000);
        tree = dir.filePath("tree");
        const int top = 100;
        for (int folder = 0; folder < folders; ++folder)
            QDir().mkpath(tree + QString("/%1/%2").arg(folder % top).arg(folder / top));
        folders += top + 1;
    }
    QTemporaryDir dir;
    QString tree;
    int folders = 0;
    int rounds = 0;
    int events = 0;
    std::optional<double> oursSeconds;
    std::optional<double> inotifywaitSeconds;
    double oursMiB = 0;
    double inotifywaitMiB = 0;
    int oursWatches = 0;
    double medianMs = 0;
    double p99Ms = 0;
};

Scene& scene() {
    static Scene instance;
    return instance;
}

class Quiet : public FileSystemEvents::Listener {
public:
    void fileSystemEvent(const FileSystemEvents::Event&) override {}
    void fileSystemNotice(const QString& text, bool) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
};

void BM_WatcherSetUp(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        FileSystemEvents events;
        Quiet quiet;
        events.setFolders({QFile::encodeName(s.tree)});
        const double before = residentMiB();
        QElapsedTimer timer;
        timer.start();
        std::thread reader([&] { events.run(quiet); });
        while (!events.isWatching())
            std::this_thread::yield();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        s.oursMiB = std::max(s.oursMiB, residentMiB() - before);
        s.oursWatches = events.watchCount();
        events.stop();
        reader.join();
        state.SetIterationTime(seconds);
        s.oursSeconds = best(s.oursSeconds, seconds);
    }
    state.counters["watches"] = s.oursWatches;
}

void BM_InotifywaitSetUp(benchmark::State& state) {
    Scene& s = scene();
    const QString program = QStandardPaths::findExecutable("inotifywait");
    if (program.isEmpty()) {
        state.SkipWithError("inotifywait is not installed (Debian package inotify-tools)");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        child.start(program, {"-r", "-m", "-e", "create", s.tree});
        QByteArray said;
        while (!said.contains("Watches established.") && child.waitForReadyRead(60000))
            said += child.readAll();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        QFile status(QString("/proc/%1/status").arg(child.processId()));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:"))
                    s.inotifywaitMiB = std::max(
                        s.inotifywaitMiB, line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0);
        child.kill();
        child.waitForFinished();
        if (!said.contains("Watches established.")) {
            state.SkipWithError("inotifywait did not establish its watches");
            return;
        }
        state.SetIterationTime(seconds);
        s.inotifywaitSeconds = best(s.inotifywaitSeconds, seconds);
    }
}

// The daemon's delegate as far as the queue: wanted new and changed files are queued.
class QueueDelegate : public FSWatcherDelegate {
public:
    void eventOccured(const FSData& data) override {
        if (data.Type() == FSData::Created || data.Type() == FSData::Modified)
            queue.pushDataAtEnd(data.Path1());
    }
    void watcherNotice(const QString& text, bool) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    SafeArray queue;
};

void BM_WriteToQueue(benchmark::State& state) {
    Scene& s = scene();
    const QString folder = s.dir.filePath("latency");
    QDir().mkpath(folder);
    for (auto _ : state) {
        FSWatcher watcher;
        QueueDelegate delegate;
        watcher.setDelegate(&delegate);
        watcher.addPaths({folder});
        watcher.SetExcludeFiles({".DS_Store"});
        std::thread reader([&] { watcher.startMonitoring(); });
        while (!watcher.isWatching())
            std::this_thread::yield();
        std::vector<double> latencies;
        latencies.reserve(size_t(s.events));
        for (int event = 0; event < s.events; ++event) {
            const QString path = folder + QString("/file%1.txt").arg(event);
            const QByteArray name = QFile::encodeName(path);
            QElapsedTimer timer;
            timer.start();
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
            if (fd >= 0) {
                const ssize_t written = ::write(fd, "change\n", 7);
                (void)written;
                ::close(fd);
            }
            while (!delegate.queue.dataArray().contains(path))
                std::this_thread::yield();
            latencies.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        watcher.stopMonitoring();
        reader.join();
        std::sort(latencies.begin(), latencies.end());
        s.medianMs = latencies[latencies.size() / 2];
        s.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        state.SetIterationTime(latencies.back() / 1000.0);
    }
    state.counters["median_ms"] = s.medianMs;
    state.counters["p99_ms"] = s.p99Ms;
}

void registerBenchmarks() {
    const int rounds = scene().rounds;
    benchmark::RegisterBenchmark("BM_WatcherSetUp", BM_WatcherSetUp)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_InotifywaitSetUp", BM_InotifywaitSetUp)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WriteToQueue", BM_WriteToQueue)
        ->Iterations(1)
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
    std::printf("\nwatch_vs_inotifywait: %d folders, best of %d rounds; %d writes for the latency\n",
                s.folders, s.rounds, s.events);
    if (s.oursSeconds)
        std::printf("  ours (FileSystemEvents):  set-up %8.3f s, %7.1f MiB, %d watches\n", *s.oursSeconds,
                    s.oursMiB, s.oursWatches);
    if (s.inotifywaitSeconds)
        std::printf("  inotifywait -r -m:        set-up %8.3f s, %7.1f MiB resident\n", *s.inotifywaitSeconds,
                    s.inotifywaitMiB);
    if (s.oursSeconds && s.inotifywaitSeconds)
        std::printf("  ratio ours/inotifywait: %.2f set-up time (goal: at or under 1.00)\n",
                    *s.oursSeconds / *s.inotifywaitSeconds);
    std::printf("  write to queue: median %.3f ms, 99th percentile %.3f ms (goal: under 100 ms)\n",
                s.medianMs, s.p99Ms);
    return s.oursSeconds && s.inotifywaitSeconds ? 0 : 1;
}
