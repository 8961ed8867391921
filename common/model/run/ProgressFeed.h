#pragma once

#include "ProgressFigures.h"

#include "EngineOutputChunk.h"

#include <QString>
#include <QStringList>

struct EngineProgressRecord;
struct ProgressWindowState;

// The progress figures of an interactive run, fed the records its two engines' output was parsed
// into by the run (EngineOutputChunk): each progress record updates its engine's counters and the
// run's figures, and each chunk read puts the figures and the current file of its last records
// into the progress window's state. The window has one current-file row, engine one's, whichever
// engine sent the record; in-sync records show there only when the run says one is due.
//
// Nothing here reads a widget or a label: whether an engine waits for its retry is kept here, and
// the window's "Retrying..." texts only mirror it, from the run's setRetrying until the engine's
// records come again or the run is complete.
class ProgressFeed {
public:
    enum Engine { EngineOne = 0, EngineTwo = 1 };

    explicit ProgressFeed(const ProgressFigures::Rules& rules);

    // The run's own total in bytes; 0 while unknown.
    quint64 totalSize = 0;
    // Bytes of the files found already in sync, and those counted before engine one's last end.
    double inSyncTotal = 0;
    double engineOnePreviousSizeTemp = 0;

    // Reads one chunk of an engine's output as the run took it; elapsedSeconds is the run's age.
    void feed(Engine engine, const EngineOutputChunk& chunk, double elapsedSeconds,
              ProgressWindowState& shown);

    // An engine waits for its retry.
    void setRetrying(Engine engine, ProgressWindowState& shown);
    bool isRetrying(Engine engine) const { return mRetrying[engine]; }

    ProgressFigures::EngineCounters& counters(Engine engine) { return mCounters[engine]; }
    const QStringList& speedSamples() const { return mSpeedSamples.texts; }
    qint32 estimatedTimeRequired() const { return mEstimatedTimeRequired; }

private:
    // What the records of one chunk put on show, kept as figures and written out as texts once,
    // when the chunk is read: only the last record's texts are ever seen.
    struct ChunkShown;

    static void takeRecord(Engine engine, const EngineOutputChunk::Line& line, ChunkShown& chunk);
    static void putOnCurrentFileLine(const EngineProgressRecord& record, const QString& mode,
                                     ChunkShown& chunk);
    void takeFigures(const EngineProgressRecord& record, double elapsedSeconds, ChunkShown& chunk);
    static void show(const ChunkShown& chunk, ProgressWindowState& shown);

    void mirrorRetries(ProgressWindowState& shown) const;

    ProgressFigures::Rules mRules;
    bool mRetrying[2] = {false, false};
    ProgressFigures::EngineCounters mCounters[2];
    ProgressFigures::SpeedSamples mSpeedSamples;
    qint32 mEstimatedTimeRequired = 0;
};
