#pragma once

#include "EngineErrorFiles.h"
#include "EngineListPaths.h"
#include "EngineOutputChunk.h"

#include <QHash>
#include <QString>
#include <QtGlobal>

class NorvaneProcessLib;
class RunHost;
class TwoEngineRun;
struct RunOutputState;
struct RunProfile;
struct RunState;

// The run's handling of its engines' standard output: each chunk is parsed once, line by line,
// into progress records that move the engines' byte counters, the run's lists of sent and in-sync
// files, its success count, used quota, retry flags and figures; the host then gets the chunk as
// taken, for what its program does in its own way (logs, file database, window).
//
// The tool's word is checked before a backup counts it (ToolRecordCheck): a finished file counts
// only for a path of the list its engine was given, with figures a transfer of it can have, and
// not after the tool's own error for it; a record it cannot believe leaves its file failed. A
// used quota no account can have is traced and left as it was.
class RunOutput {
public:
    // In-sync records come by the thousand: one in this many is due on the window.
    static constexpr int kSyncRecordsPerDisplay = 200;

    RunOutput(TwoEngineRun& run, RunHost& host, const RunProfile& profile, RunState& state,
              RunOutputState& output);

    // One chunk of the engine's output; an empty one still reaches the host.
    void parseOutput(const QString& text, NorvaneProcessLib* engine);
    // The engine (1 or 2) was started on the list of the text: from now on only its paths count,
    // and only the errors of this start.
    void engineTookList(int engine, const QString& listText);
    // A chunk of the engine's error text: a file it names is not sent in this start, also when the
    // tool reported it sent just before.
    void engineErrorText(const QString& text, NorvaneProcessLib* engine);
    // Bytes per second over the last rate samples the engines printed.
    double calulateAverageTransferSpeed() const;

    // The files and bytes the engines reported sent. A file's last progress line is its only
    // complete one, and a retried list shows the files already sent as in sync: counting complete
    // lines counts each file once without keeping every path of a large run.
    int filesSent() const { return mFilesSent; }
    quint64 bytesSent() const { return mBytesSent; }

private:
    EngineOutputChunk::Line takeRecord(const EngineProgressRecord& record, NorvaneProcessLib* engine);
    void followEngineCounters(const EngineProgressRecord& record, NorvaneProcessLib* engine);
    void takeCompletedFile(const EngineProgressRecord& record, NorvaneProcessLib* engine,
                           EngineOutputChunk::Line& line);
    void takeFigures(const EngineProgressRecord& record, EngineOutputChunk::Line& line);
    bool finishedInRun(const QString& path) const;
    bool isBelievable(EngineProgressRecord& record, int engine) const;
    void takeBack(const QString& path, int engine);
    void addToUsedQuota(double bytes);

    TwoEngineRun& mRun;
    RunHost& mHost;
    const RunProfile& mProfile;
    RunState& mState;
    RunOutputState& mOutput;
    EngineListPaths mListPaths;
    EngineErrorFiles mErrorFiles;
    // The files each engine's current start reported sent, with the quota each used.
    QHash<QString, double> mSentThisStart[2];
    int mFilesSent = 0;
    quint64 mBytesSent = 0;
};
