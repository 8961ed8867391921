// Parse throughput of the transfer tool's output lines, in lines per second, beside the physical
// floor: a plain std::getline loop over the same bytes, which every line reader pays before it
// looks at a line. The goal is set against that floor: reading a line, making it a text and
// reading its record out of it may cost at most kGoal times reading the line alone.
//
// Two data sets of NV_BENCH_LINES progress lines each (default 200,000), as the tools print
// them: the column form of the classic tool (a backup's) and the attribute form of the
// storage-platform tool (a restore's), every tenth file name holding an entity. Ours reads each
// line with the same std::getline loop, makes it a QString from UTF-8 and reads it into its
// progress record as the runs of both programs read their engines' output. Both sides run on this one thread
// and do nothing but work, so they are compared by the processor time the thread spent: the elapsed times are
// printed too, but on a machine with other work a round of several seconds is held back for others more than
// one of a few hundred milliseconds, and their ratio follows the machine's load. The program prints
// both rates and the ratios ours/floor for each form.
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "BestTime.h"
#include "EngineProgressRecord.h"
#include "ProcessorClock.h"
#include "RatioLine.h"
#include "Stopwatch.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include <sys/resource.h>

namespace {

enum class Form { Column, Attribute };

// Ours against the getline floor.
constexpr double kGoal = 12.0;

int lineCount() {
    return BenchSetting::intOr("NV_BENCH_LINES", 200000);
}

const char* transferType(int index) {
    static const char* const types[] = {"FULL", "INCREMENTAL", "FILE IN SYNC"};
    return types[index % 3];
}

// One progress line of a file in the middle of a run; the numbers grow as they would.
std::string progressLine(Form form, int index) {
    const long long size = 1000 + (index * 7919LL) % 5000000;
    const long long total = 1000LL * index + size;
    const char* const special = form == Form::Column ? "R&D notes" : "R&amp;D notes";
    const char* const name = index % 10 == 0 ? special : "file";
    char line[512];
    if (form == Form::Column)
        std::snprintf(line, sizeof line,
                      "[%019lld][%019lld][%019lld][%019lld][%019lld][%d][%.2fMB/s][00:00:%02d][%s]"
                      "[Users/bench/Documents/Folder%04d/%s %07d.txt]\n",
                      size, size, total, total * 2, total / 3, 100, 1.0 + index % 97 / 10.0, index % 60,
                      transferType(index), index / 1000, name, index);
    else
        std::snprintf(line, sizeof line,
                      "<progress offset=\"%lld\" size=\"%lld\" tottrf_sz=\"%lld\" tot_sz=\"%lld\" "
                      "cum_size=\"%lld\" per=\"%d\" rate_trf=\"%.2fMB/s\" remain_time=\"00:00:%02d\" "
                      "trf_type=\"%s\" fname=\"Users/bench/Documents/Folder%04d/%s %07d.txt\"/>\n",
                      size, size, total, total * 2, total / 3, 100, 1.0 + index % 97 / 10.0, index % 60,
                      transferType(index), index / 1000, name, index);
    return line;
}

const std::string& dataOf(Form form) {
    static const auto build = [](Form which) {
        std::string data;
        const int count = lineCount();
        data.reserve(size_t(count) * 200);
        for (int index = 0; index < count; ++index)
            data += progressLine(which, index);
        return data;
    };
    static const std::string column = build(Form::Column);
    static const std::string attribute = build(Form::Attribute);
    return form == Form::Column ? column : attribute;
}

// A side's best round, in elapsed time and in the processor time of the thread that ran it.
struct Best {
    BestTime elapsed;
    BestTime processor;
};
Best gFloor[2];
Best gOurs[2];

size_t slotOf(Form form) {
    return form == Form::Column ? 0 : 1;
}

// Reads every line of the form's data through a std::getline loop, calling perLine on each, and
// keeps the round in best. Returns the lines read.
template <typename PerLine>
size_t timeLines(benchmark::State& state, Form form, Best& best, PerLine perLine) {
    std::istringstream in(dataOf(form));
    std::string line;
    size_t lines = 0;
    const double processor = ProcessorClock::seconds(RUSAGE_THREAD);
    const Stopwatch clock;
    while (std::getline(in, line)) {
        ++lines;
        perLine(line);
    }
    const double seconds = clock.seconds();
    best.processor.add(ProcessorClock::seconds(RUSAGE_THREAD) - processor);
    best.elapsed.add(seconds);
    state.SetIterationTime(seconds);
    state.counters["lines/s"] = double(lines) / seconds;
    return lines;
}

void BM_GetlineFloor(benchmark::State& state, Form form) {
    for (auto _ : state) {
        size_t bytes = 0;
        timeLines(state, form, gFloor[slotOf(form)], [&](const std::string& line) { bytes += line.size(); });
        benchmark::DoNotOptimize(bytes);
    }
}

// Each line read as the engines read it, made a QString from UTF-8 and read into its record by the
// run's own parse, the one both programs' runs read their engines' output with.
void BM_ParseLines(benchmark::State& state, Form form) {
    const auto direction = form == Form::Column ? EngineProgressRecord::Direction::Backup
                                                : EngineProgressRecord::Direction::Restore;
    for (auto _ : state) {
        size_t parsed = 0;
        size_t names = 0;
        const auto perRecord = [&](const std::optional<EngineProgressRecord>& record) {
            parsed += record ? 1 : 0;
            names += record ? size_t(record->path.size()) : 0;
        };
        const size_t lines = timeLines(state, form, gOurs[slotOf(form)], [&](const std::string& line) {
            EngineProgressRecord::forEachLine(QString::fromUtf8(line.data(), qsizetype(line.size())),
                                              direction, perRecord);
        });
        benchmark::DoNotOptimize(names);
        if (parsed != lines) {
            state.SkipWithError("a line did not parse");
            return;
        }
    }
}

void printForm(const char* title, Form form, int lines) {
    const Best& ours = gOurs[slotOf(form)];
    const Best& floor = gFloor[slotOf(form)];
    if (!ours.processor.known() || !floor.processor.known()) {
        std::printf("  %-28s both sides must run to give a ratio\n", title);
        return;
    }
    std::printf("  %-28s ours %10.0f lines/s, getline floor %10.0f lines/s of processor time\n", title,
                lines / ours.processor.seconds(), lines / floor.processor.seconds());
    RatioLine("getline floor", QStringLiteral("    "))
        .ratio(ours.processor.seconds(), floor.processor.seconds(), "processor")
        .goal(kGoal)
        .ratio(ours.elapsed.seconds(), floor.elapsed.seconds(), "elapsed")
        .note("on a busy machine the longer side waits longer for a processor")
        .print();
}

int report() {
    const int lines = lineCount();
    std::printf("\nparse_lines: %d progress lines a form, best of 5 runs\n", lines);
    printForm("column form (a backup's):", Form::Column, lines);
    printForm("attribute form (a restore's):", Form::Attribute, lines);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto floor = [](Form form) {
        return [form](benchmark::State& state) { BM_GetlineFloor(state, form); };
    };
    const auto parse = [](Form form) {
        return [form](benchmark::State& state) { BM_ParseLines(state, form); };
    };
    return BenchmarkRun::run(&argc, argv,
                             {{"BM_GetlineFloor/column_form", floor(Form::Column), 5},
                              {"BM_ParseLines/column_form", parse(Form::Column), 5},
                              {"BM_GetlineFloor/attribute_form", floor(Form::Attribute), 5},
                              {"BM_ParseLines/attribute_form", parse(Form::Attribute), 5}},
                             report);
}
