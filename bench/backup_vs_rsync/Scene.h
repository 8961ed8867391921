#pragma once

#include "BestTime.h"
#include "ChildWatch.h"
#include "FileSet.h"
#include "StandinWorld.h"
#include "TraceWatch.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace backupbench {

// Processor time of a process itself and of its children it has waited for, in seconds.
struct ProcessorTime {
    double self = 0;
    double children = 0;
};

struct DaemonRun {
    bool ended = false;
    qint64 endMs = 0;
    ProcessorTime processor;
    QList<ChildLife> children;
    std::optional<TraceWatch> trace;
};

struct RsyncRun {
    QStringList arguments;
    bool ok = false;
    qint64 ms = 0;
    double processorSeconds = 0;
    QString error;
};

// A program on the one list with its best round: bare rsync, or the stand-in transfer tool as an
// engine runs it.
struct ToolRun {
    QString program;
    QStringList arguments;
    BestTime best;
    bool ok = false;
    QString error;
};

struct Scene {
    StandinWorld world;
    FileSet set;
    FileSet oneList;
    std::optional<DaemonRun> daemon;
    RsyncRun rsync;
    RsyncRun listRsync;
    ToolRun oneListRsync;
    // rsync given the engine's very list in a file: it reads such a list one byte per read.
    ToolRun oneListFilesFrom;
    // rsync given the list's names as arguments, as the tool gives them to its rsync.
    ToolRun oneListNamed;
    ToolRun oneListTool;

    Scene();
    QStringList bareRsync(const QString& root, const QString& user) const;
    QStringList listedRsync(const QString& list, const QString& user) const;
    QStringList namedRsync(const QString& list, const QString& user) const;
    // Each round sends new files: what an earlier round stored is removed first.
    void clearStored(const QString& user) const;
    QString storedSet(const QString& user) const { return world.stored(user, set.root.mid(1)); }
};

// Made in main and destroyed before main returns: the stand-in rsync daemon is stopped and the
// temporary root removed while the application still exists.
extern std::unique_ptr<Scene> gScene;

Scene& scene();

// Runs a program with the account's password in its environment; the time and processor time
// go into run.
void runProgram(const QString& program, RsyncRun& run);
void runRsync(RsyncRun& run);

} // namespace backupbench
