#pragma once

#include <benchmark/benchmark.h>

namespace backupbench {

// The whole set sent once by bare rsync, once by rsync given it the engines' way, and once by a
// scheduled backup of the daemon program.
void BM_Rsync(benchmark::State& state);
void BM_RsyncFilesFromLikeTheEngines(benchmark::State& state);
void BM_DaemonScheduledBackup(benchmark::State& state);

} // namespace backupbench
