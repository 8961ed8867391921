#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

// The Google Benchmark part every program shares: each benchmark times its rounds itself and
// is reported in milliseconds.
class BenchmarkRun {
public:
    using Function = std::function<void(benchmark::State&)>;
    struct Entry {
        const char* name;
        Function function;
        int iterations;
    };

    static void add(const Entry& entry);
    // Runs the benchmarks, then the report, whose result is the program's; 1 without running
    // anything when the command line holds an argument Google Benchmark does not know.
    static int run(int* argc, char** argv, const std::vector<Entry>& benchmarks,
                   const std::function<int()>& report);
    // Marks a benchmark that cannot run (its reference tool is missing) and lets it end.
    static void skip(benchmark::State& state, const char* why);
};
