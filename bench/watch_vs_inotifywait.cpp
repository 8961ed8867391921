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
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "BestTime.h"
#include "FSData.h"
#include "FSWatcher.h"
#include "FSWatcherDelegate.h"
#include "FileSystemEvents.h"
#include "RatioLine.h"
#include "ResidentMemory.h"
#include "SafeArray.h"
#include "Stopwatch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Both the scene and main() take the count from here, so the number of rounds that report() prints
// is the number the two set-up benchmarks are registered with.
int roundCount() {
    return BenchSetting::intOr("NV_BENCH_ROUNDS", 3);
}

// Holds the settings, the tree on disk and the results that the benchmarks leave for report(). The
// results start at zero or unknown and are filled in as each benchmark runs.
struct Scene {
    Scene() {
        folders = BenchSetting::intOr("NV_BENCH_FOLDERS", 100000);
        rounds = roundCount();
        events = BenchSetting::intOr("NV_BENCH_EVENTS", 10000);
        tree = dir.filePath("tree");
        const int top = 100;
        // The remainder picks one of the 100 parents and the quotient names the subfolder in it:
        // folder 250 becomes "50/2". mkpath() creates the parent along with its first subfolder.
        for (int folder = 0; folder < folders; ++folder)
            QDir().mkpath(tree + QString("/%1/%2").arg(folder % top).arg(folder / top));
        // From here on the count also covers the 100 parents and the root of the tree: the default
        // 100,000 becomes 100,101.
        folders += top + 1;
    }
    QTemporaryDir dir;
    QString tree;
    int folders = 0;
    int rounds = 0;
    int events = 0;
    BestTime oursSeconds;
    BestTime inotifywaitSeconds;
    double oursMiB = 0;
    double inotifywaitMiB = 0;
    int oursWatches = 0;
    double medianMs = 0;
    double p99Ms = 0;
};

// The tree is built on the first call, which each benchmark makes before its timed part, and later
// calls share it. The temporary folder is removed when the static is destroyed at exit.
Scene& scene() {
    static Scene instance;
    return instance;
}

// Drops events, since the set-up benchmark only needs the watches in place. Notices go to stderr,
// apart from the results on stdout.
class Quiet : public FileSystemEvents::Listener {
public:
    void fileSystemEvent(const FileSystemEvents::Event&) override {}
    void fileSystemNotice(const QString& text, bool) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
};

// Runs the watcher on a thread of its own while this one polls isWatching(). Each round uses a new
// FileSystemEvents, so it sets up all its watches again.
void BM_WatcherSetUp(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        FileSystemEvents events;
        Quiet quiet;
        events.setFolders({QFile::encodeName(s.tree)});
        const double before = ResidentMemory::ofThisProcess().value_or(0);
        const Stopwatch stopwatch;
        std::thread reader([&] { events.run(quiet); });
        while (!events.isWatching())
            std::this_thread::yield();
        // The clock is read before the memory and the watch count, so that neither query adds to
        // the set-up time.
        const double seconds = stopwatch.seconds();
        // The largest growth of all rounds is kept. A failed second reading counts as 0, which
        // makes the difference zero or negative and leaves the maximum as it was.
        s.oursMiB = std::max(s.oursMiB, ResidentMemory::ofThisProcess().value_or(0) - before);
        s.oursWatches = events.watchCount();
        // The thread uses events and quiet by reference, so it has to be stopped and joined before
        // the two go out of scope. Destroying a std::thread that is still joinable would end the
        // program.
        events.stop();
        reader.join();
        state.SetIterationTime(seconds);
        s.oursSeconds.add(seconds);
    }
    state.counters["watches"] = s.oursWatches;
}

// Starts a new child for each round and reads its output until the text that says its watches are
// in place.
void BM_InotifywaitSetUp(benchmark::State& state) {
    Scene& s = scene();
    const QString program = QStandardPaths::findExecutable("inotifywait");
    if (program.isEmpty()) {
        BenchmarkRun::skip(state, "inotifywait is not installed (Debian package inotify-tools)");
        return;
    }
    for (auto _ : state) {
        QProcess child;
        // inotifywait prints its progress messages to stderr, while readAll() reads the standard
        // output channel, so the two are merged.
        child.setProcessChannelMode(QProcess::MergedChannels);
        const Stopwatch stopwatch;
        child.start(program, {"-r", "-m", "-e", "create", s.tree});
        QByteArray said;
        // The output is gathered because the sentence may arrive split over several reads. The 60
        // seconds limit each wait for more output, not the whole set-up, and the loop also ends
        // when the child exits.
        while (!said.contains("Watches established.") && child.waitForReadyRead(60000))
            said += child.readAll();
        const double seconds = stopwatch.seconds();
        // Has to come before the kill, while the process still exists to be measured.
        if (const auto resident = ResidentMemory::mebibytes(child.processId()))
            s.inotifywaitMiB = std::max(s.inotifywaitMiB, *resident);
        // With -m the child goes on watching until it is ended from outside.
        child.kill();
        child.waitForFinished();
        if (!said.contains("Watches established.")) {
            // SkipWithError() does not leave the loop by itself, so the return has to follow it.
            state.SkipWithError("inotifywait did not establish its watches");
            return;
        }
        state.SetIterationTime(seconds);
        s.inotifywaitSeconds.add(seconds);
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

// Measures one write at a time: each file has to reach the queue before the next is created, so no
// latency includes a backlog of earlier writes.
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
        // Writing has to wait for the watch: a file created before it is in place would raise no
        // creation event.
        while (!watcher.isWatching())
            std::this_thread::yield();
        std::vector<double> latencies;
        latencies.reserve(size_t(s.events));
        for (int event = 0; event < s.events; ++event) {
            const QString path = folder + QString("/file%1.txt").arg(event);
            const QByteArray name = QFile::encodeName(path);
            // The path is built and encoded before the clock starts, so the latency covers only
            // the file calls and the way to the queue.
            const Stopwatch stopwatch;
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
            if (fd >= 0) {
                const ssize_t written = ::write(fd, "change\n", 7);
                (void)written;
                ::close(fd);
            }
            // Each event has its own file name, so an earlier path still in the queue cannot
            // satisfy this search.
            while (!delegate.queue.dataArray().contains(path))
                std::this_thread::yield();
            latencies.push_back(stopwatch.milliseconds());
        }
        // The delegate is destroyed before the watcher, so the thread has to be finished by the
        // end of this block.
        watcher.stopMonitoring();
        reader.join();
        // Sorted, the samples can be picked by position: of 10,000, the median is at index 5,000
        // and the 99th percentile at 9,900, with 99 samples after it.
        std::sort(latencies.begin(), latencies.end());
        s.medianMs = latencies[latencies.size() / 2];
        s.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        state.SetIterationTime(latencies.back() / 1000.0);
    }
    state.counters["median_ms"] = s.medianMs;
    state.counters["p99_ms"] = s.p99Ms;
}

// Prints each set-up line only for a side that has a time, and the ratio only when both have one.
// The result is 0 when both set-ups were timed; the goals do not affect it.
int report() {
    const Scene& s = scene();
    std::printf("\nwatch_vs_inotifywait: %d folders, best of %d rounds; %d writes for the latency\n",
                s.folders, s.rounds, s.events);
    if (s.oursSeconds.known())
        std::printf("  ours (FileSystemEvents):  set-up %8.3f s, %7.1f MiB, %d watches\n",
                    s.oursSeconds.seconds(), s.oursMiB, s.oursWatches);
    if (s.inotifywaitSeconds.known())
        std::printf("  inotifywait -r -m:        set-up %8.3f s, %7.1f MiB resident\n",
                    s.inotifywaitSeconds.seconds(), s.inotifywaitMiB);
    if (s.oursSeconds.known() && s.inotifywaitSeconds.known())
        RatioLine("inotifywait")
            .ratio(s.oursSeconds.seconds(), s.inotifywaitSeconds.seconds(), "set-up time")
            .goal(1.00)
            .print();
    std::printf("  write to queue: median %.3f ms, 99th percentile %.3f ms (goal: under 100 ms)\n",
                s.medianMs, s.p99Ms);
    return s.oursSeconds.known() && s.inotifywaitSeconds.known() ? 0 : 1;
}

} // namespace

// The latency benchmark is registered with 1 instead of the round count, since a single pass
// already gives NV_BENCH_EVENTS samples.
int main(int argc, char** argv) {
    const int rounds = roundCount();
    return BenchmarkRun::run(&argc, argv,
                             {{"BM_WatcherSetUp", BM_WatcherSetUp, rounds},
                              {"BM_InotifywaitSetUp", BM_InotifywaitSetUp, rounds},
                              {"BM_WriteToQueue", BM_WriteToQueue, 1}},
                             report);
}
