/*
 * Times the four ways of sending one list through a single loop, each into its own account. A
 * round leaves its outcome in the scene's ToolRun, from which the report takes the best time or
 * the error.
 */
#include "OneList.h"

#include "BackupBench.h"
#include "Scene.h"

namespace backupbench {

namespace {

// One round per iteration, each into an emptied account folder; the best round counts.
void timeOneList(benchmark::State& state, const QString& user, ToolRun& tool) {
    for (auto _ : state) {
        scene().clearStored(user);
        RsyncRun run;
        run.arguments = tool.arguments;
        runProgram(tool.program, run);
        tool.ok = run.ok;
        tool.error = run.error;
        if (!run.ok) {
            state.SkipWithError(qPrintable("the round failed: " + run.error));
            break;
        }
        // Only the program's own run time is reported, so emptying the account folder beforehand
        // is not part of it.
        state.SetIterationTime(seconds(run.ms));
        tool.best.add(seconds(run.ms));
    }
    // Covers the last round only, as each round empties the folder first; mid(1) drops the leading
    // slash of the absolute root.
    state.counters["files"] = storedUnder(scene().world.stored(user, scene().oneList.root.mid(1))).files;
}

} // namespace

void BM_OneListRsync(benchmark::State& state) {
    timeOneList(state, kOneListRsyncUser, scene().oneListRsync);
}

void BM_OneListRsyncFilesFrom(benchmark::State& state) {
    timeOneList(state, kOneListFilesFromUser, scene().oneListFilesFrom);
}

void BM_OneListRsyncNamed(benchmark::State& state) {
    timeOneList(state, kOneListNamedUser, scene().oneListNamed);
}

void BM_OneListStandinTool(benchmark::State& state) {
    timeOneList(state, kOneListToolUser, scene().oneListTool);
}

} // namespace backupbench
