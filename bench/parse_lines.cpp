// Parse throughput of the transfer tool's output lines, in lines per second, beside the physical
// floor: a plain std::getline loop over the same bytes, which every line reader pays before it
// looks at a line. The goal is set against the same parse written the plain way: one compiled
// QRegularExpression per form whose captures fill the same record (goal: ours at or under 1.0 of
// it); the floor is printed for what it is, since no parser comes near a bare copy of the bytes.
//
// Two data sets of NV_BENCH_LINES progress lines each (default 1,000,000), as the tools print
// them: the column form of the classic tool (parsed with option 0) and the attribute form of the
// storage-platform tool (option 7), every tenth file name holding an entity. Ours reads each line
// with the same std::getline loop, makes it a QString from UTF-8 and parses it into one reused
// FileTransferData, as an engine does. The program prints both rates and the ratio ours/floor of
// the times for each form.
#include "BenchSetting.h"
#include "BenchmarkRun.h"
#include "FileTransferData.h"
#include "RatioLine.h"
#include "TSSYNCParser.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>

namespace {

enum class Form { Column, Attribute };

int lineCount() {
    return BenchSetting::intOr("NV_BENCH_LINES", 1000000);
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

struct Best {
    double floorSeconds = std::numeric_limits<double>::infinity();
    double oursSeconds = std::numeric_limits<double>::infinity();
    double plainSeconds = std::numeric_limits<double>::infinity();
};
Best gBest[2];

Best& bestOf(Form form) {
    return gBest[form == Form::Column ? 0 : 1];
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_GetlineFloor(benchmark::State& state, Form form) {
    const std::string& data = dataOf(form);
    for (auto _ : state) {
        std::istringstream in(data);
        std::string line;
        size_t lines = 0;
        size_t bytes = 0;
        const Clock::time_point start = Clock::now();
        while (std::getline(in, line)) {
            ++lines;
            bytes += line.size();
        }
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(bytes);
        state.SetIterationTime(seconds);
        bestOf(form).floorSeconds = std::min(bestOf(form).floorSeconds, seconds);
        state.counters["lines/s"] = double(lines) / seconds;
    }
}

// The parse written the plain way: the column form's ten bracketed fields, or every attribute of
// the attribute form, captured by one compiled expression and stored in the same record by key.
bool parsePlainly(Form form, const QString& text, FileTransferData& record) {
    static const char* const columnKeys[] = {"offset", "size",     "tottrf_sz",   "tot_sz",   "cum_size",
                                             "per",    "rate_trf", "remain_time", "trf_type", "fname"};
    static const QRegularExpression column(QStringLiteral(
        R"(^\[(\d+)\]\[(\d+)\]\[(\d+)\]\[(\d+)\]\[(\d+)\]\[(\d+)\]\[([^\]]*)\]\[([^\]]*)\]\[([^\]]*)\]\[(.*)\]$)"));
    static const QRegularExpression attribute(QStringLiteral(R"x((\w+)="([^"]*)")x"));
    if (form == Form::Column) {
        const QRegularExpressionMatch match = column.match(text);
        if (!match.hasMatch())
            return false;
        for (int field = 0; field < 10; ++field)
            record.Data(match.captured(field + 1), QLatin1String(columnKeys[field]));
        return true;
    }
    int fields = 0;
    for (QRegularExpressionMatchIterator it = attribute.globalMatch(text); it.hasNext(); ++fields) {
        const QRegularExpressionMatch match = it.next();
        QString value = match.captured(2);
        if (value.contains('&'))
            value.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        record.Data(value, match.captured(1));
    }
    return fields == 10;
}

// Each line read as the engines read it, made a QString from UTF-8 and parsed into one reused
// record by the given parse; the best time is kept in the given slot.
template <typename Parse>
void parseEveryLine(benchmark::State& state, Form form, double Best::*bestSeconds, Parse parse) {
    const std::string& data = dataOf(form);
    FileTransferData record;
    for (auto _ : state) {
        std::istringstream in(data);
        std::string line;
        size_t lines = 0;
        size_t parsed = 0;
        size_t names = 0;
        const Clock::time_point start = Clock::now();
        while (std::getline(in, line)) {
            ++lines;
            const QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
            if (parse(text, record))
                ++parsed;
            names += size_t(record.File().size());
        }
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(names);
        if (parsed != lines) {
            state.SkipWithError("a line did not parse");
            return;
        }
        state.SetIterationTime(seconds);
        bestOf(form).*bestSeconds = std::min(bestOf(form).*bestSeconds, seconds);
        state.counters["lines/s"] = double(lines) / seconds;
    }
}

void BM_ParseLines(benchmark::State& state, Form form) {
    const int option = form == Form::Column ? 0 : 7;
    parseEveryLine(state, form, &Best::oursSeconds, [option](const QString& text, FileTransferData& record) {
        return TSSYNCParser::ParseLineStr(text, record, option) == 0;
    });
}

void BM_PlainParse(benchmark::State& state, Form form) {
    parseEveryLine(state, form, &Best::plainSeconds, [form](const QString& text, FileTransferData& record) {
        return parsePlainly(form, text, record);
    });
}

void printForm(const char* title, Form form, int lines) {
    const Best& best = bestOf(form);
    if (!std::isfinite(best.floorSeconds) || !std::isfinite(best.oursSeconds) ||
        !std::isfinite(best.plainSeconds)) {
        std::printf("  %-28s every side must run to give a ratio\n", title);
        return;
    }
    std::printf(
        "  %-28s ours %10.0f lines/s, plain expression %10.0f lines/s, getline floor %10.0f lines/s\n", title,
        lines / best.oursSeconds, lines / best.plainSeconds, lines / best.floorSeconds);
    RatioLine("the plain expression", QStringLiteral("    "))
        .ratio(best.oursSeconds, best.plainSeconds, "elapsed")
        .goal(1.0)
        .print();
    std::printf("    ratio ours/getline floor: %.2f (no goal: the floor only copies the bytes)\n",
                best.oursSeconds / best.floorSeconds);
}

int report() {
    const int lines = lineCount();
    std::printf("\nparse_lines: %d progress lines a form, best of 5 runs\n", lines);
    printForm("column form (option 0):", Form::Column, lines);
    printForm("attribute form (option 7):", Form::Attribute, lines);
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
    const auto plain = [](Form form) {
        return [form](benchmark::State& state) { BM_PlainParse(state, form); };
    };
    return BenchmarkRun::run(&argc, argv,
                             {{"BM_GetlineFloor/column_form", floor(Form::Column), 5},
                              {"BM_ParseLines/column_form", parse(Form::Column), 5},
                              {"BM_PlainParse/column_form", plain(Form::Column), 5},
                              {"BM_GetlineFloor/attribute_form", floor(Form::Attribute), 5},
                              {"BM_ParseLines/attribute_form", parse(Form::Attribute), 5},
                              {"BM_PlainParse/attribute_form", plain(Form::Attribute), 5}},
                             report);
}
