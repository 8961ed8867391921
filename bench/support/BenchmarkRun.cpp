/*
 * Registers the benchmarks with fixed iteration counts, runs them and hands over to the report.
 */
#include "BenchmarkRun.h"

void BenchmarkRun::add(const Entry& entry) {
    // With manual time, the time reported is what the function passes to SetIterationTime, so it
    // must do so in every iteration.
    benchmark::RegisterBenchmark(entry.name, entry.function)
        ->Iterations(entry.iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

int BenchmarkRun::run(int* argc, char** argv, const std::vector<Entry>& benchmarks,
                      const std::function<int()>& report) {
    benchmark::Initialize(argc, argv);
    // Initialize has taken out the arguments it knows, so what is left beyond the program's name
    // is unknown.
    if (benchmark::ReportUnrecognizedArguments(*argc, argv))
        return 1;
    for (const Entry& entry : benchmarks)
        add(entry);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return report();
}

void BenchmarkRun::skip(benchmark::State& state, const char* why) {
    state.SkipWithError(why);
    // The state's loop must still be entered after the error, which makes it end without a round.
    for (auto _ : state) {
    }
}
