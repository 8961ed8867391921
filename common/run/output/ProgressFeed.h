#pragma once

#include "EngineOutputChunk.h"

#include <QString>

struct EngineProgressRecord;
struct ProgressWindowState;

// The progress window of an interactive run, fed the records its two engines' output was parsed
// into by the run (EngineOutputChunk): each chunk read puts the run's figures after its last
// records and the current file of its last records into the window's state. The figures are the
// run's own, computed from both engines' totals over all their lists, the in-sync total and the
// set's size, so the window never shows less than the run counted. The window has one
// current-file row, engine one's, whichever engine sent the record; in-sync records show there
// only when the run says one is due.
//
// Nothing here reads a widget or a label: whether an engine waits for its retry is kept here, and
// the window's "Retrying..." texts only mirror it, from the run's setRetrying until the engine's
// records come again or the run is complete.
class ProgressFeed {
public:
    enum Engine { EngineOne = 0, EngineTwo = 1 };

    // Reads one chunk of an engine's output as the run took it.
    void feed(Engine engine, const EngineOutputChunk& chunk, ProgressWindowState& shown);

    // An engine waits for its retry.
    void setRetrying(Engine engine, ProgressWindowState& shown);
    // The run's figures reached the whole set: no engine waits for a retry any more.
    void runComplete(ProgressWindowState& shown);
    bool isRetrying(Engine engine) const { return mRetrying[engine]; }

private:
    // What the records of one chunk put on show, written out as texts once, when the chunk is
    // read: only the last record's texts are ever seen.
    struct ChunkShown;

    static void takeRecord(Engine engine, const EngineOutputChunk::Line& line, ChunkShown& chunk);
    static void putOnCurrentFileLine(const EngineProgressRecord& record, const QString& mode,
                                     ChunkShown& chunk);
    void takeFigures(const EngineOutputChunk::Line& line, ChunkShown& chunk);
    static void show(const ChunkShown& chunk, ProgressWindowState& shown);

    void mirrorRetries(ProgressWindowState& shown) const;

    bool mRetrying[2] = {false, false};
};
