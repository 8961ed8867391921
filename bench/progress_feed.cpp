// The application's progress window fed an engine's output, beside the least any reader of that
// output pays: a plain split of the same text into lines. 100,000 progress records of the classic
// tool (NV_BENCH_LINES), as one engine prints them during a run of small files, list after list of
// 950 files as the run hands them out, reach a run of the application's profile in chunks of at
// most 64 kB, a list's output ending with its list. Ours is what the window costs: the one parse of each
// line into its record, as the run reads it, and the window's state fed the records and figures the
// run handed over; its goal is 3. The run's own handling of the same chunks (the parse with its
// lists of sent and in-sync files, its counts and its figures) is measured beside it, for
// information. The floor splits the same chunks at "\n" and counts the lines. All sides run in
// this program, one after the other, best of five, compared by the processor time of the thread
// that ran them (the elapsed times are printed beside).
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "BestRound.h"
#include "EngineOutputChunk.h"
#include "EngineProgressRecord.h"
#include "ParsedRunOutput.h"
#include "ProgressFeed.h"
#include "ProgressWindowState.h"
#include "RatioLine.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

#include <sys/resource.h>
namespace {

constexpr qsizetype kChunkBytes = 64 * 1024;
// The files of one list the run hands an engine.
constexpr int kListFiles = 950;

int lineCount() {
    return BenchSetting::intOr("NV_BENCH_LINES", 100000);
}

QString recordLine(int index) {
    const qint64 size = 1000 + (index * 7919LL) % 50000;
    const qint64 done = 30000LL * index + size;
    return QString::asprintf("[%019lld][%019lld][%019lld][%019lld][%019lld][100][%.2fMB/s][00:00:%02d][%s]"
                             "[home/bench/Documents/Folder%04d/file %07d.txt]\n",
                             size, size, done, done * 2, 0LL, 1.0 + index % 97 / 10.0, index % 60,
                             index % 3 == 2 ? "FILE IN SYNC" : "FULL", index / 1000, index);
}

// The output as the engine's pipe hands it over, list after list: chunks cut wherever the bytes
// end, mid-line included, as the process wrapper joins them back into whole lines.
const QList<QStringList>& listChunks() {
    static const QList<QStringList> all = [] {
        QList<QStringList> lists;
        for (int first = 0; first < lineCount(); first += kListFiles) {
            QString text;
            for (int index = first; index < std::min(first + kListFiles, lineCount()); ++index)
                text += recordLine(index);
            QStringList cut;
            for (qsizetype start = 0; start < text.size();) {
                const qsizetype end = text.indexOf('\n', std::min(start + kChunkBytes, text.size() - 1));
                cut << text.mid(start, end + 1 - start);
                start = end + 1;
            }
            lists << cut;
        }
        return lists;
    }();
    return all;
}

// Every chunk of the output in its order.
const QStringList& chunks() {
    static const QStringList all = [] {
        QStringList joined;
        for (const QStringList& list : listChunks())
            joined += list;
        return joined;
    }();
    return all;
}

// The run's handling of the output, list after list; the lines of the chunks handed over.
qsizetype runOutput(ParsedRunOutput& run, const std::function<void(const EngineOutputChunk&)>& handOver) {
    qsizetype lines = 0;
    for (qsizetype list = 0; list < listChunks().size(); ++list) {
        if (list > 0)
            run.nextList(1);
        for (const QString& chunk : listChunks().at(list)) {
            const EngineOutputChunk parsed = run.chunkOf(chunk);
            lines += parsed.lines.size();
            handOver(parsed);
        }
    }
    return lines;
}

// Each side runs on this thread and only works: it is timed by the processor time the thread
// spent, which a machine busy with other work does not stretch as it stretches the elapsed time.
BestRound gFloor{RUSAGE_THREAD};
BestRound gOurs{RUSAGE_THREAD};
BestRound gRun{RUSAGE_THREAD};

void BM_LineSplit(benchmark::State& state) {
    for (auto _ : state) {
        qsizetype lines = 0;
        gFloor.time(state, [&] {
            for (const QString& chunk : chunks())
                for (const QString& line : chunk.split('\n'))
                    lines += line.isEmpty() ? 0 : 1;
        });
        benchmark::DoNotOptimize(lines);
    }
}

// The chunks as the run hands them over, for the window's side.
const QList<EngineOutputChunk>& runChunks() {
    static const QList<EngineOutputChunk> all = [] {
        ParsedRunOutput run;
        run.setRunTotals(quint64(30000LL * lineCount() * 2), 60);
        QList<EngineOutputChunk> parsed;
        runOutput(run, [&](const EngineOutputChunk& chunk) { parsed << chunk; });
        return parsed;
    }();
    return all;
}

void BM_ProgressFeed(benchmark::State& state) {
    const QList<EngineOutputChunk>& parsed = runChunks();
    for (auto _ : state) {
        ProgressFeed feed;
        ProgressWindowState shown;
        qsizetype records = 0;
        gOurs.time(state, [&] {
            for (qsizetype index = 0; index < parsed.size(); ++index) {
                EngineProgressRecord::forEachLine(
                    chunks()[index], EngineProgressRecord::Direction::Backup,
                    [&](const std::optional<EngineProgressRecord>& record) { records += record ? 1 : 0; });
                feed.feed(ProgressFeed::EngineOne, parsed[index], shown);
            }
        });
        benchmark::DoNotOptimize(records);
        benchmark::DoNotOptimize(shown.progressText);
        if (shown.progressText.isEmpty()) {
            state.SkipWithError("the feed showed no figures");
            return;
        }
    }
}

void BM_RunOutput(benchmark::State& state) {
    for (auto _ : state) {
        ParsedRunOutput run;
        qsizetype lines = 0;
        gRun.time(state, [&] { lines = runOutput(run, [](const EngineOutputChunk&) {}); });
        benchmark::DoNotOptimize(lines);
    }
}

int report() {
    if (!gFloor.processor().known() || !gOurs.processor().known() || !gRun.processor().known()) {
        RatioLine::printMissingSide("progress_feed");
        return 1;
    }
    std::printf("\nprogress_feed: %d progress lines in lists of %d, best of 5 runs\n", lineCount(),
                kListFiles);
    RatioLine("line split")
        .ratio(gOurs.processor().seconds(), gFloor.processor().seconds(), "processor")
        .goal(3.0)
        .ratio(gOurs.elapsed().seconds(), gFloor.elapsed().seconds(), "elapsed")
        .print();
    RatioLine("line split")
        .ratio(gRun.processor().seconds(), gFloor.processor().seconds(), "processor")
        .ratio(gRun.elapsed().seconds(), gFloor.elapsed().seconds(), "elapsed")
        .note("the run's whole handling, for information")
        .print();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return BenchmarkRun::run(&argc, argv,
                             {{"BM_LineSplit", BM_LineSplit, 5},
                              {"BM_ProgressFeed", BM_ProgressFeed, 5},
                              {"BM_RunOutput", BM_RunOutput, 5}},
                             report);
}
