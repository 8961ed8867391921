// The session-log list against QDir::entryList on the same folder.
//
// The folder holds NV_BENCH_LOGS empty session logs (default 100,000), named as the loggers name
// them ("Backup 12-09-2026-08-07-20", a tenth in the older form without seconds), with a few
// hidden files among them. Ours: SessionLogList reading the folder, the start of every name
// parsed and the list sorted latest first, as the log-list windows read it. The reference:
// QDir::entryList of the folder's files, sorted by name as it sorts by default. Each side's best of
// NV_BENCH_ROUNDS rounds (default 5) is compared, in elapsed and in processor time; the
// program prints both, the ratios ours/entryList, and whether both saw every log.
#include "BenchSetting.h"
#include "BenchTree.h"
#include "BenchmarkRun.h"
#include "BestRound.h"
#include "DateFormat.h"
#include "RatioLine.h"
#include "SessionLogList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <sys/resource.h>

namespace {

const char* const operations[] = {"Backup", "Restore", "Continuous_Backup", "Automatic_Sync", "Delete"};

struct Scene {
    Scene() {
        QDir().mkpath(folder);
        const QDateTime first(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
        for (int i = 0; i < logs; ++i) {
            // One log every 17 minutes and 3 seconds, so that no two start alike.
            const QDateTime start = first.addSecs(qint64(i) * 1023);
            const char* form = i % 10 == 0 ? " %m-%d-%Y-%H-%M" : " %m-%d-%Y-%H-%M-%S";
            QFile(folder + "/" + operations[i % 5] + DateFormat::format(start, form))
                .open(QIODevice::WriteOnly);
        }
        for (const char* hidden : {".DS_Store", ".lock", ".trash"})
            QFile(folder + "/" + hidden).open(QIODevice::WriteOnly);
    }

    QTemporaryDir dir;
    QString folder = dir.path() + "/SessionLogs";
    int logs = BenchSetting::intOr("NV_BENCH_LOGS", 100000);
    int rounds = BenchTree::rounds();
    BestRound ours{RUSAGE_SELF};
    BestRound entryList{RUSAGE_SELF};
    qsizetype oursFound = 0;
    qsizetype entryListFound = 0;
};

Scene& scene() {
    static Scene s;
    return s;
}

qsizetype oursOnce(const Scene& s) {
    SessionLogList list(s.folder);
    list.reloadSessionLogs();
    return list.sessionLogArray().size();
}

qsizetype entryListOnce(const Scene& s) {
    return QDir(s.folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size();
}

void BM_SessionLogList(benchmark::State& state) {
    Scene& s = scene();
    oursOnce(s);
    for (auto _ : state)
        s.ours.time(state, [&] { s.oursFound = oursOnce(s); });
    state.counters["logs"] = double(s.oursFound);
}

void BM_EntryList(benchmark::State& state) {
    Scene& s = scene();
    entryListOnce(s);
    for (auto _ : state)
        s.entryList.time(state, [&] { s.entryListFound = entryListOnce(s); });
    state.counters["names"] = double(s.entryListFound);
}

int report() {
    const Scene& s = scene();
    if (!s.ours.elapsed().known() || !s.entryList.elapsed().known()) {
        RatioLine::printMissingSide("session_logs_vs_entrylist");
        return 1;
    }
    std::printf("\nsession_logs_vs_entrylist: %d logs, best of %d rounds\n", s.logs, s.rounds);
    std::printf("  ours (SessionLogList: read, parse, sort): %8.3f s elapsed, %8.3f s processor\n",
                s.ours.elapsed().seconds(), s.ours.processor().seconds());
    std::printf("  QDir::entryList (files, by name):          %8.3f s elapsed, %8.3f s processor\n",
                s.entryList.elapsed().seconds(), s.entryList.processor().seconds());
    RatioLine("entryList")
        .ratio(s.ours.elapsed().seconds(), s.entryList.elapsed().seconds(), "elapsed")
        .goal(3.0)
        .ratio(s.ours.processor().seconds(), s.entryList.processor().seconds(), "processor")
        .print();
    // Without QDir::Hidden, entryList leaves out the hidden files as the list does.
    const bool same = s.oursFound == s.logs && s.entryListFound == s.logs;
    std::printf("  logs found: ours %lld, entryList %lld names, %s\n", qlonglong(s.oursFound),
                qlonglong(s.entryListFound), same ? "every log" : "DIFFERENT");
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = BenchTree::rounds();
    return BenchmarkRun::run(
        &argc, argv,
        {{"BM_SessionLogList", BM_SessionLogList, rounds}, {"BM_EntryList", BM_EntryList, rounds}}, report);
}
