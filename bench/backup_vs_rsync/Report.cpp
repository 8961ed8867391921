/*
 * Turns the scene's finished measurements into the printed report and the program's exit code.
 * printReport() first makes sure that the rsync run and the daemon run have both ended, because
 * the helpers read the daemon's data without checking again. Phases and process lifetimes are in
 * milliseconds counted from the save of the job, while the hand-over figures use the monotonic
 * clock, so the two kinds must not be mixed. The ratios are only shown: the exit code depends on
 * both sides finishing and on the stored files.
 */
#include "Report.h"

#include "BackupBench.h"
#include "BenchSetting.h"
#include "Scene.h"

#include <QMap>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace backupbench {

namespace {

// A marker that never appeared in the trace leaves its side empty, and the phase is then shown as
// not seen instead of with a made-up time.
QString optionalSeconds(const std::optional<qint64>& from, const std::optional<qint64>& to) {
    return from && to ? QString::asprintf("%8.3f s", seconds(*to - *from)) : QString("       (not seen)");
}

std::optional<qint64> lastEngineEnd(const QList<ChildLife>& lives) {
    std::optional<qint64> last;
    for (const ChildLife& life : lives)
        if (life.upload())
            last = std::max(last.value_or(life.last), life.last);
    return last;
}

void printPhase(const char* label, const std::optional<qint64>& from, const std::optional<qint64>& to) {
    std::printf("    %-44s %s\n", label, qPrintable(optionalSeconds(from, to)));
}

// The phases are not a partition of the run: two of them start at the same ExecuteBackup marker
// and overlap, and the time in which the engines work has no line of its own. They must not be
// added up to get the run's length.
void printPhases(const DaemonRun& run) {
    const TraceWatch& trace = *run.trace;
    const auto first = [&](const char* marker) { return trace.first(marker); };
    std::printf("\n  where the daemon's time went (from the trace and its child processes):\n");
    // The literal 0 is the moment of the save, from which the other times count.
    printPhase("save -> dispatch (schedule tick)", 0, first("Initiating a configured schedule"));
    printPhase("dispatch -> Start of ExecuteBackup", first("Initiating a configured schedule"),
               first("Start of ExecuteBackup"));
    printPhase("ExecuteBackup -> first engine start", first("Start of ExecuteBackup"),
               first("Start of fireBackupProcessForEnginge1WithFile"));
    printPhase("ExecuteBackup -> enumeration done", first("Start of ExecuteBackup"),
               first("Enumuration Done"));
    // Here the last occurrence of the marker is needed, since every engine end writes one and only
    // the final one leads on to postScheduleSettings.
    printPhase("last engine process end -> its end noticed", lastEngineEnd(run.children),
               trace.last("Start of processFinishedOfEngine"));
    printPhase("end noticed -> postScheduleSettings", trace.last("Start of processFinishedOfEngine"),
               first("Start of postScheduleSettings"));
    printPhase("postScheduleSettings -> run seen ended", first("Start of postScheduleSettings"), run.endMs);
    std::printf(
        "    engine starts: first %d + later lists %d, engine ends %d, retries %d\n",
        trace.count("Start of fireBackupProcessForEnginge1WithFile") +
            trace.count("Start of fireBackupProcessForEnginge2WithFile"),
        trace.count("Start of processLoadSharingForEngine"), trace.count("Start of processFinishedOfEngine"),
        trace.count("Entering engine one retry block") + trace.count("Entering engine two retry block"));
}

// Sums over the daemon's children, in milliseconds. Processes that overlap each count in full, so
// lifeMs can exceed the length of the run.
struct EngineFigures {
    int uploads = 0;
    int others = 0;
    qint64 othersMs = 0;
    qint64 lifeMs = 0;
    qint64 rsyncMs = 0;
    int listLines = 0;
    int smallestList = 0;
    int largestList = 0;
    qint64 gapMs = 0;
    qint64 largestGapMs = 0;
    int gaps = 0;
};

// Takes its own copy of the list because it sorts it. The pauses need the processes in order of
// their start, which the order of their pids does not promise once pid numbers wrap around.
EngineFigures engineFigures(QList<ChildLife> lives) {
    std::sort(lives.begin(), lives.end(),
              [](const ChildLife& a, const ChildLife& b) { return a.first < b.first; });
    EngineFigures figures;
    QMap<QString, qint64> lastEndOfSlot;
    for (const ChildLife& life : lives) {
        if (!life.upload()) {
            ++figures.others;
            figures.othersMs += life.last - life.first;
            continue;
        }
        ++figures.uploads;
        figures.lifeMs += life.last - life.first;
        figures.rsyncMs += life.rsyncPid ? life.rsyncLast - life.rsyncFirst : 0;
        figures.listLines += life.listLines;
        // The field starts at 0, so the first engine has to set it; a plain minimum would stay at
        // 0.
        figures.smallestList =
            figures.uploads == 1 ? life.listLines : std::min(figures.smallestList, life.listLines);
        figures.largestList = std::max(figures.largestList, life.listLines);
        // Each engine slot has its own list file: the pause is from that slot's last engine's
        // end to this one's start.
        if (lastEndOfSlot.contains(life.list)) {
            // If an engine on a list was last seen at 1,400 ms and the next one on that list
            // starts at 2,450 ms, the pause is 1,050 ms. The first engine on a list has none, so
            // there are fewer gaps than uploads, and averages divide by gaps.
            const qint64 gap = life.first - lastEndOfSlot.value(life.list);
            figures.gapMs += gap;
            figures.largestGapMs = std::max(figures.largestGapMs, gap);
            ++figures.gaps;
        }
        lastEndOfSlot.insert(life.list, life.last);
    }
    return figures;
}

void printEngines(const DaemonRun& run) {
    const EngineFigures f = engineFigures(run.children);
    // Returns before the averages below, which divide by the number of uploads.
    if (f.uploads == 0) {
        std::printf("    no engine process was seen\n");
        return;
    }
    std::printf("    engine processes: %d, on lists of %d to %d paths (%d in all)\n", f.uploads,
                f.smallestList, f.largestList, f.listLines);
    std::printf("    engine process lifetime: %8.3f s in all, %6.0f ms each on average\n", seconds(f.lifeMs),
                double(f.lifeMs) / f.uploads);
    std::printf("    rsync inside the engines: %7.3f s in all, %6.0f ms each on average "
                "(the rest, %.0f ms each, is the transfer tool around it)\n",
                seconds(f.rsyncMs), double(f.rsyncMs) / f.uploads, double(f.lifeMs - f.rsyncMs) / f.uploads);
    if (f.gaps > 0)
        std::printf("    pause from an engine's end to the next start on its list: %6.0f ms on average, "
                    "%6.0f ms at most, %7.3f s in all\n",
                    double(f.gapMs) / f.gaps, double(f.largestGapMs), seconds(f.gapMs));
    std::printf("    other children (login checks and such): %d, %7.3f s in all\n", f.others,
                seconds(f.othersMs));
}

void printGaps(const char* label, QList<double> gaps) {
    if (gaps.isEmpty()) {
        std::printf("    %s: none seen\n", label);
        return;
    }
    std::sort(gaps.begin(), gaps.end());
    const qsizetype middle = gaps.size() / 2;
    // An even count takes the mean of the two middle values: 1, 2, 4 and 9 ms give 3 ms. The empty
    // list has already returned, so both indexes exist.
    const double median = gaps.size() % 2 ? gaps[middle] : (gaps[middle - 1] + gaps[middle]) / 2;
    // A gap of exactly the goal still counts as in time.
    const qsizetype late =
        std::count_if(gaps.cbegin(), gaps.cend(), [](double gap) { return gap > kHandOverTimerGoalMs; });
    std::printf("    %s (%lld engine ends): median %.3f ms, at most %.3f ms, %lld later than the goal (goal: "
                "within %.0f ms)\n",
                label, qint64(gaps.size()), median, gaps.last(), qint64(late), kHandOverTimerGoalMs);
}

// How long after an engine's end the daemon started its end notice's one-second timer. The
// timer's start and the daemon's notice of the end are in its trace; the exit itself is seen
// here through the engine's pidfd, since a daemon busy with output notices it late.
void printHandOverTimers(const DaemonRun& run) {
    QMap<qint64, ChildLife> engines;
    for (const ChildLife& life : run.children)
        if (life.upload())
            engines.insert(life.pid, life);
    QList<double> fromNotice;
    QList<double> fromExit;
    // The trace also holds the ends of children that are no engines, such as login checks; they
    // are skipped by pid.
    for (const TracedChildEnd& end : run.trace->childEnds()) {
        if (!engines.contains(end.pid))
            continue;
        fromNotice.append(end.timerStartedMs - end.noticedMs);
        // An engine whose pidfd could not be opened has no exit time, so this list can be shorter
        // than the one from the trace.
        if (const std::optional<double> exit = engines.value(end.pid).exitMs)
            fromExit.append(end.timerStartedMs - *exit);
    }
    printGaps("hand-over timer start after the engine's exit", fromExit);
    printGaps("hand-over timer start after the daemon noticed the exit (trace alone)", fromNotice);
}

// Compares the number of files and their total bytes with the set, not their contents. One side
// that falls short or has a surplus makes the whole result false, but the loop still prints every
// side.
bool printStored(const Scene& s) {
    const std::pair<QString, const char*> sides[] = {
        {kDaemonUser, "daemon"}, {kRsyncUser, "rsync"}, {kListUser, "rsync --files-from"}};
    bool complete = true;
    std::printf("  files stored, of %d (%lld bytes):", s.set.files, s.set.bytes);
    for (const auto& [user, label] : sides) {
        const Stored stored = storedUnder(s.storedSet(user));
        complete = complete && stored.files == s.set.files && stored.bytes == s.set.bytes;
        std::printf(" %s %d (%lld bytes);", label, stored.files, stored.bytes);
    }
    std::printf(" %s\n", complete ? "all of them everywhere" : "MISSING FILES");
    return complete;
}

void printProcessorTimes(const Scene& s) {
    const ProcessorTime& daemon = s.daemon->processor;
    std::printf("    processor time: daemon %.3f s, its engines with their rsync %.3f s; "
                "rsync client %.3f s (the bare run), %.3f s (the --files-from run)\n",
                daemon.self, daemon.children, s.rsync.processorSeconds, s.listRsync.processorSeconds);
}

// One list's cost against bare rsync, the floor of the run it gives, and the run against the
// floor's share that no transfer can remove plus one bare rsync of the whole set.
void printFloor(const Scene& s, double run) {
    if (!s.oneListTool.best.known() || !s.oneListRsync.best.known() || !s.oneListFilesFrom.best.known() ||
        !s.oneListNamed.best.known()) {
        std::printf("  one list: %s\n", s.oneListTool.ok
                                            ? "a reference rsync did not finish"
                                            : qPrintable("the stand-in failed: " + s.oneListTool.error));
        return;
    }
    const double tool = s.oneListTool.best.seconds();
    const double bare = s.oneListRsync.best.seconds();
    std::printf("\n  one list of %d files, best of %d rounds (TCP_NODELAY on both sides):\n", s.oneList.files,
                BenchSetting::intOr("NV_BENCH_LIST_ROUNDS", 5));
    std::printf("    stand-in transfer tool, as an engine starts it: %8.3f s\n", tool);
    const double named = s.oneListNamed.best.seconds();
    std::printf("    rsync given the same names as arguments:        %8.3f s   ratio %.2f (goal: at or under "
                "%.2f, %s)\n",
                named, tool / named, kGoal, tool / named <= kGoal ? "met" : "NOT met");
    std::printf("    rsync -r of the same files, for comparison:     %8.3f s   ratio %.2f\n", bare,
                tool / bare);
    const double listed = s.oneListFilesFrom.best.seconds();
    std::printf(
        "    rsync --files-from of the same list, which reads it one byte per read: %.3f s   ratio %.2f\n",
        listed, tool / listed);
    const int uploads = engineFigures(s.daemon->children).uploads;
    // Rounds up, because the engine with the longer queue sets the length of the run: 21 or 22
    // lists both give 11 per engine.
    const int listsPerEngine = (uploads + kEngines - 1) / kEngines;
    // With 11 lists per engine and 0.2 s per list, the floor is 11 x (1 s + 0.2 s) = 13.2 s.
    const double floor = listsPerEngine * (kEngineEndNoticeSeconds + tool);
    // The notice delays stay in the reference, since no faster transfer removes them. With 11
    // lists and a bare rsync of 2 s it is 13 s, so a run of 14.3 s has the ratio 1.10.
    const double reference = listsPerEngine * kEngineEndNoticeSeconds + seconds(s.rsync.ms);
    std::printf("  the run's floor: %d lists per engine x (%.0f s + %.3f s) = %8.3f s; the run took %.3f s\n",
                listsPerEngine, kEngineEndNoticeSeconds, tool, floor, run);
    std::printf(
        "  the run against %d x %.0f s + one bare rsync (%.3f s): ratio %.2f (goal: at or under %.2f)\n",
        listsPerEngine, kEngineEndNoticeSeconds, reference, run / reference, kGoal);
}

} // namespace

int printReport(const Scene& s) {
    // The order matters: the daemon pointer is tested before it is followed, and everything after
    // this point relies on it. A failed --files-from run does not stop the report here, though
    // files missing from its account still make the result 1.
    if (!s.rsync.ok || !s.daemon || !s.daemon->ended) {
        std::printf("backup_vs_rsync: both sides must finish to give a ratio\n");
        return 1;
    }
    const DaemonRun& run = *s.daemon;
    const double rsync = seconds(s.rsync.ms);
    // Either marker can be missing from the trace; the lines that depend on it are then left out.
    const std::optional<qint64> execute = run.trace->first("Start of ExecuteBackup");
    const std::optional<qint64> engine = run.trace->first("Start of fireBackupProcessForEnginge1WithFile");
    std::printf("\nbackup_vs_rsync: %d files, %.1f MB, in %d x %d folders\n", s.set.files,
                double(s.set.bytes) / 1e6, kFolders, kSubfolders);
    std::printf("  rsync %s\n", qPrintable(s.rsync.arguments.join(' ')));
    std::printf("  rsync, one run:                               %8.3f s\n", rsync);
    std::printf("  daemon, job saved -> run ended:               %8.3f s   ratio %.2f\n", seconds(run.endMs),
                seconds(run.endMs) / rsync);
    if (execute)
        std::printf(
            "  daemon, Start of ExecuteBackup -> run ended:  %8.3f s   ratio %.2f (the goal is against the "
            "floor, below)\n",
            seconds(run.endMs - *execute), seconds(run.endMs - *execute) / rsync);
    if (engine)
        std::printf("  daemon, first engine start -> run ended:      %8.3f s   ratio %.2f\n",
                    seconds(run.endMs - *engine), seconds(run.endMs - *engine) / rsync);
    printPhases(run);
    printEngines(run);
    printHandOverTimers(run);
    if (s.listRsync.ok)
        std::printf("    for comparison, one rsync run given all files the engines' way (--files-from, "
                    "absolute paths from \"/\"): %.3f s\n",
                    seconds(s.listRsync.ms));
    printProcessorTimes(s);
    // The floor is compared with the backup itself, without the wait for the schedule tick, so it
    // needs the ExecuteBackup marker as its start.
    if (execute)
        printFloor(s, seconds(run.endMs - *execute));
    return printStored(s) ? 0 : 1;
}

} // namespace backupbench
