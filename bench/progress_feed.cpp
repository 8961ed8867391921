// The application's progress window fed an engine's output, beside the least any reader of that
// output pays: a plain split of the same text into lines. 100,000 progress records of the classic
// tool (NV_BENCH_LINES), as one engine prints them during a run of small files, reach a run of the
// application's profile in chunks of 64 kB. Ours is what the window costs: the one parse of each
// line into its record, as the run reads it, and the window's state fed the records and figures the
// run handed over; its goal is 3. The run's own handling of the same chunks (the parse with its
// lists of sent and in-sync files, its counts and its figures) is measured beside it, for
// information. The floor splits the same chunks at "\n" and counts the lines. All sides run in
// this program, one after the other, best of five.
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "BestTime.h"
#include "EngineOutputChunk.h"
#include "EngineProgressRecord.h"
#include "ParsedRunOutput.h"
#include "ProgressFeed.h"
#include "ProgressWindowState.h"
#include "RatioLine.h"

#include <QElapsedTimer>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kChunkBytes = 64 * 1024;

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

// The output as the engine's pipe hands it over: chunks cut wherever the bytes end, mid-line
// included, as the process wrapper joins them back into whole lines.
const QStringList& chunks() {
    static const QStringList all = [] {
        QString text;
        for (int index = 0; index < lineCount(); ++index)
            text += recordLine(index);
        QStringList cut;
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype end = text.indexOf('\n', std::min(start + kChunkBytes, text.size() - 1));
            cut << text.mid(start, end + 1 - start);
            start = end + 1;
        }
        return cut;
    }();
    return all;
}

BestTime gFloor;
BestTime gOurs;
BestTime gRun;

void BM_LineSplit(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        qsizetype lines = 0;
        for (const QString& chunk : chunks())
            for (const QString& line : chunk.split('\n'))
                lines += line.isEmpty() ? 0 : 1;
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        benchmark::DoNotOptimize(lines);
        state.SetIterationTime(seconds);
        gFloor.add(seconds);
    }
}

// The chunks as the run hands them over, for the window's side.
const QList<EngineOutputChunk>& runChunks() {
    static const QList<EngineOutputChunk> all = [] {
        ParsedRunOutput run;
        run.setRunTotals(quint64(30000LL * lineCount() * 2), 60);
        QList<EngineOutputChunk> parsed;
        for (const QString& chunk : chunks())
            parsed << run.chunkOf(chunk);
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
        QElapsedTimer timer;
        timer.start();
        for (qsizetype index = 0; index < parsed.size(); ++index) {
            EngineProgressRecord::forEachLine(
                chunks()[index], EngineProgressRecord::Direction::Backup,
                [&](const std::optional<EngineProgressRecord>& record) { records += record ? 1 : 0; });
            feed.feed(ProgressFeed::EngineOne, parsed[index], shown);
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        benchmark::DoNotOptimize(records);
        benchmark::DoNotOptimize(shown.progressText);
        if (shown.progressText.isEmpty()) {
            state.SkipWithError("the feed showed no figures");
            return;
        }
        state.SetIterationTime(seconds);
        gOurs.add(seconds);
    }
}

void BM_RunOutput(benchmark::State& state) {
    for (auto _ : state) {
        ParsedRunOutput run;
        qsizetype lines = 0;
        QElapsedTimer timer;
        timer.start();
        for (const QString& chunk : chunks())
            lines += run.chunkOf(chunk).lines.size();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        benchmark::DoNotOptimize(lines);
        state.SetIterationTime(seconds);
        gRun.add(seconds);
    }
}

int report() {
    if (!gFloor.known() || !gOurs.known() || !gRun.known()) {
        RatioLine::printMissingSide("progress_feed");
        return 1;
    }
    std::printf("\nprogress_feed: %d progress lines, best of 5 runs\n", lineCount());
    RatioLine("line split").ratio(gOurs.seconds(), gFloor.seconds(), "elapsed").goal(3.0).print();
    RatioLine("line split")
        .ratio(gRun.seconds(), gFloor.seconds(), "elapsed")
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
