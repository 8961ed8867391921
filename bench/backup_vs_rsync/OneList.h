#pragma once

#include <benchmark/benchmark.h>

namespace backupbench {

// One list of the file-list writer's size, sent by bare rsync and by the stand-in transfer tool
// as an engine starts it, best of NV_BENCH_LIST_ROUNDS rounds.
void BM_OneListRsync(benchmark::State& state);
void BM_OneListRsyncFilesFrom(benchmark::State& state);
void BM_OneListRsyncNamed(benchmark::State& state);
void BM_OneListStandinTool(benchmark::State& state);

} // namespace backupbench
