// The monitor's error report against reading the tails of the same six logs.
//
// The six logs the report carries (session, trace and web-management logs) are written with
// NV_BENCH_LOG_MB megabytes of text lines each (default 100). Ours: the scheduler controller
// gathers the report's context (the six log tails, of 20,480 characters each, and the system's
// particulars) and writes the report's text, in this process. The reference does what tail -c 20480
// does for each of the six files, in this process too (a child's start-up would be most of a
// tail's time and say nothing of ours): open, seek to the last 20,480 bytes, read them, decode them.
// Each side's best of NV_BENCH_ROUNDS rounds (default 5) is compared in elapsed time (goal: at
// most 3 times the reference's), and the growth of
// this process's resident memory over a round of ours is printed (goal: under 10 MB), since the
// monitor builds the report while it runs for days.
#include "BenchSetting.h"
#include "BenchTree.h"
#include "BenchmarkRun.h"
#include "BestRound.h"
#include "ErrorReport.h"
#include "NorvaneSchedulerController.h"
#include "RatioLine.h"
#include "ResidentMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

using Controller = NorvaneSchedulerController;

constexpr int kLogs[] = {Controller::kScheduledBackupLog,       Controller::kInteractiveSessionLog,
                         Controller::kInteractiveTraceFilePath, Controller::kDaemonTraceFilePath,
                         Controller::kMonitorTraceFilePath,     Controller::kWebManagementLogFilePath};

bool writeLog(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block;
    for (int line = 0; block.size() < (1 << 20); ++line)
        block += "Information : Sun Dec 13 2026 12:00 AM : Uploaded file number " + QByteArray::number(line) +
                 " of the backup set \xc3\xa9\n";
    for (qint64 written = 0; written < bytes; written += block.size())
        if (file.write(block.left(std::min<qint64>(block.size(), bytes - written))) < 0)
            return false;
    return true;
}

struct Scene {
    Scene() {
        qputenv("NORVANE_ROOT", QFile::encodeName(dir.path() + "/root"));
        qputenv("NORVANE_RESOURCES", NORVANE_SOURCE_RESOURCES "/norvane");
        const qint64 bytes = qint64(BenchSetting::intOr("NV_BENCH_LOG_MB", 100)) << 20;
        for (const int log : kLogs) {
            paths << Controller::pathForApplicationFile(log);
            written = written && writeLog(paths.last(), bytes);
        }
    }
    QTemporaryDir dir;
    QStringList paths;
    bool written = true;
    int rounds = BenchTree::rounds();
    BestRound ours{RUSAGE_SELF};
    BestRound tail{RUSAGE_SELF};
    double largestGrowth = 0;
    qsizetype oursCharacters = 0;
    qsizetype tailBytes = 0;
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_ErrorReport(benchmark::State& state) {
    Scene& s = scene();
    if (!s.written) {
        BenchmarkRun::skip(state, "the logs could not be written");
        return;
    }
    Controller controller;
    const ErrorReport::Form form{"alice", "alice@example.test", "", "", "feedback", "It broke."};
    for (auto _ : state) {
        const double before = ResidentMemory::ofThisProcess().value_or(0);
        QString text;
        s.ours.time(state, [&] { text = ErrorReport::reportText(form, controller.reportContext("alice")); });
        // Read with the report still held, outside the clock: the read of the process's status
        // is the bench's own work.
        const double after = ResidentMemory::ofThisProcess().value_or(0);
        s.oursCharacters = text.size();
        s.largestGrowth = std::max(s.largestGrowth, after - before);
    }
}

void BM_Tail(benchmark::State& state) {
    Scene& s = scene();
    if (!s.written) {
        BenchmarkRun::skip(state, "the logs could not be written");
        return;
    }
    constexpr qint64 kTailBytes = 20480;
    for (auto _ : state)
        s.tail.time(state, [&] {
            s.tailBytes = 0;
            for (const QString& path : s.paths) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                file.seek(std::max<qint64>(0, file.size() - kTailBytes));
                const QString text = QString::fromUtf8(file.read(kTailBytes));
                benchmark::DoNotOptimize(text);
                s.tailBytes += text.size();
            }
        });
}

int report() {
    const Scene& s = scene();
    std::printf("\nerror report from six logs of %d MB against reading the last 20480 bytes of each, best "
                "of %d rounds\n",
                BenchSetting::intOr("NV_BENCH_LOG_MB", 100), s.rounds);
    if (!s.ours.elapsed().known() || !s.tail.elapsed().known()) {
        RatioLine::printMissingSide("bench_report_vs_tail");
        return 1;
    }
    std::printf("ours: %.3f ms elapsed, %lld characters of report\n", s.ours.elapsed().seconds() * 1000,
                static_cast<long long>(s.oursCharacters));
    std::printf("tails read: %.3f ms elapsed, %lld characters\n", s.tail.elapsed().seconds() * 1000,
                static_cast<long long>(s.tailBytes));
    RatioLine("tails read")
        .ratio(s.ours.elapsed().seconds(), s.tail.elapsed().seconds(), "elapsed")
        .goal(3.0)
        .print();
    std::printf("  resident memory growth over a report: %.1f MB (goal: under 10 MB)\n", s.largestGrowth);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = BenchTree::rounds();
    return BenchmarkRun::run(
        &argc, argv, {{"BM_ErrorReport", BM_ErrorReport, rounds}, {"BM_Tail", BM_Tail, rounds}}, report);
}
