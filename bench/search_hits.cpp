// The Orka search's hits read into the search panel's rows, beside the tool-output parser alone on
// the same lines: what the reading adds to the parse (the path checks, the wildcard match, the
// rows and their hand-over to the panel's model).
//
// NV_BENCH_HITS hit lines (default 100,000), as the tool prints them, every tenth path holding an
// entity. Ours parses the whole output with SearchHits and hands each batch to a
// SearchResultsModel, then finishes the search so every row is in the table; the reference splits
// the same text at line feeds and parses each line into one reused SearchData. The program prints
// both rates and the ratio ours/reference of the best times (goal: at or under 3, as the progress
// window's records against their line split).
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "RatioLine.h"
#include "SearchData.h"
#include "SearchHits.h"
#include "SearchResultsModel.h"
#include "TSSYNCParser.h"

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

int hitCount() {
    return BenchSetting::intOr("NV_BENCH_HITS", 100000);
}

const QString& output() {
    static const QString text = [] {
        QString built;
        const int count = hitCount();
        built.reserve(qsizetype(count) * 160);
        built += QStringLiteral("receiving search results ...\nsearch of / for *\n");
        for (int index = 0; index < count; ++index) {
            const QString name = index % 10 == 0 ? QStringLiteral("R&amp;D notes") : QStringLiteral("file");
            built +=
                QString(R"(<hit perm="-rw-r--r--" size="%1" mod_time="2026-01-05 10:00:00" file_ver="%2" )"
                        R"(in_trash="0" fname="/Users/bench/Folder%3/%4 %5.txt"/>)")
                    .arg(1000 + index % 5000)
                    .arg(1 + index % 7)
                    .arg(index / 1000, 4, 10, QChar('0'))
                    .arg(name)
                    .arg(index) +
                '\n';
        }
        built += QStringLiteral("search done\n");
        return built;
    }();
    return text;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double gBestOurs = std::numeric_limits<double>::infinity();
double gBestParser = std::numeric_limits<double>::infinity();

void BM_ParserAlone(benchmark::State& state) {
    const QString& text = output();
    SearchData record;
    for (auto _ : state) {
        qsizetype parsed = 0;
        const Clock::time_point start = Clock::now();
        for (const QStringView line : QStringView(text).split('\n')) {
            if (TSSYNCParser::ParseLineStr(line.toString(), record, 1) == 0 && !record.FilePath().isNull())
                ++parsed;
        }
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(parsed);
        state.SetIterationTime(seconds);
        gBestParser = std::min(gBestParser, seconds);
        state.counters["lines/s"] = double(hitCount()) / seconds;
    }
}

void BM_HitsIntoRows(benchmark::State& state) {
    const QString& text = output();
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        SearchResultsModel model;
        model.beginSearch(false);
        const Clock::time_point start = Clock::now();
        SearchHits::parse(SearchHits::Kind::Orka, text, QStringLiteral("*"), stop,
                          [&model](const QList<SearchRow>& rows, const QString&) {
                              for (const SearchRow& row : rows)
                                  model.addSearchedObject(row);
                          });
        model.finishSearch(false);
        const double seconds = secondsSince(start);
        if (model.rowCount() != hitCount()) {
            state.SkipWithError("a hit did not become a row");
            return;
        }
        state.SetIterationTime(seconds);
        gBestOurs = std::min(gBestOurs, seconds);
        state.counters["lines/s"] = double(hitCount()) / seconds;
    }
}

int report() {
    if (!std::isfinite(gBestOurs) || !std::isfinite(gBestParser)) {
        std::printf("search_hits: both sides must run to give a ratio\n");
        return 0;
    }
    const int hits = hitCount();
    std::printf("\nsearch_hits: %d Orka hit lines, best of 5 runs\n", hits);
    std::printf("  rows in the panel's model %12.0f lines/s, parser alone %12.0f lines/s\n", hits / gBestOurs,
                hits / gBestParser);
    RatioLine("parser").ratio(gBestOurs, gBestParser, "elapsed").goal(3.0).print();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return BenchmarkRun::run(&argc, argv,
                             {{"BM_ParserAlone", BM_ParserAlone, 5}, {"BM_HitsIntoRows", BM_HitsIntoRows, 5}},
                             report);
}
