/*
 * Reduces a chunk of engine output to the few texts the progress window shows. Each record updates
 * a small per-chunk summary, and the window's state is written from it once after the last line,
 * so a long chunk formats its sizes and times a single time. The retry flags outlive the chunk:
 * records clear them along the way, and the window's retry texts are brought in line with them at
 * the end.
 */
#include "ProgressFeed.h"

#include "EngineProgressRecord.h"
#include "ProgressWindowState.h"
#include "TSSYNCParser.h"
#include "TSUtility.h"

// Lives for one feed call. Its two line pointers aim into that call's chunk, so the chunk's lines
// must stay in place until show has read them.
struct ProgressFeed::ChunkShown {
    // The record last put on the current-file row, and the mode it shows there.
    struct CurrentFile {
        QString path;
        double size = 0;
        QString mode;
    };

    std::optional<CurrentFile> currentFile;
    bool engineTwoNameCleared = false;
    // The run's figures after the last record, and the last status line a rate brought.
    const EngineOutputChunk::Line* figures = nullptr;
    const EngineOutputChunk::Line* status = nullptr;
};

void ProgressFeed::feed(Engine engine, const EngineOutputChunk& output, ProgressWindowState& shown) {
    if (!output.hasText)
        return;
    shown.page = ProgressWindowState::Page::Progress;
    shown.enumerating = false;
    ChunkShown chunk;
    for (const EngineOutputChunk::Line& line : output.lines) {
        if (!line.record)
            continue;
        // A record of either kind, even an in-sync one that is not shown, ends this engine's wait;
        // a line without a record does not.
        mRetrying[engine] = false;
        takeRecord(engine, line, chunk);
        takeFigures(line, chunk);
    }
    show(chunk, shown);
    // Must follow show: an in-sync record of engine one can empty engine two's name, and if engine
    // two still waits, its retry text has to be put back.
    if (!output.lines.isEmpty())
        mirrorRetries(shown);
}

void ProgressFeed::setRetrying(Engine engine, ProgressWindowState& shown) {
    mRetrying[engine] = true;
    mirrorRetries(shown);
}

void ProgressFeed::runComplete(ProgressWindowState& shown) {
    mRetrying[EngineOne] = mRetrying[EngineTwo] = false;
    mirrorRetries(shown);
}

void ProgressFeed::mirrorRetries(ProgressWindowState& shown) const {
    if (mRetrying[EngineOne])
        shown.showEngineOneRetry();
    else if (shown.isEngineOneRetryShown())
        shown.engineOneRetry.clear();
    // The name is cleared only while it holds the retry text, so another text there is kept.
    if (mRetrying[EngineTwo])
        shown.showEngineTwoRetry();
    else if (shown.isEngineTwoRetryShown())
        shown.engineTwo.name.clear();
}

void ProgressFeed::takeRecord(Engine engine, const EngineOutputChunk::Line& line, ChunkShown& chunk) {
    const EngineProgressRecord& record = *line.record;
    // An in-sync record that is not due changes nothing, so an earlier record of the chunk stays
    // on the row. One that is due empties engine two's name whichever engine sent it.
    if (record.label == EngineProgressRecord::kSyncFileLabel) {
        if (line.syncShown) {
            putOnCurrentFileLine(record, QString(), chunk);
            chunk.engineTwoNameCleared = true;
        }
    } else {
        putOnCurrentFileLine(record, record.label, chunk);
        if (engine == EngineTwo)
            chunk.engineTwoNameCleared = true;
    }
}

// The path is copied into the chunk's own text: sharing the record's would cost the record new
// memory on its next line.
void ProgressFeed::putOnCurrentFileLine(const EngineProgressRecord& record, const QString& mode,
                                        ChunkShown& chunk) {
    if (!chunk.currentFile)
        chunk.currentFile.emplace();
    TSSYNCParser::CopyValue(record.path, chunk.currentFile->path);
    chunk.currentFile->size = record.size;
    chunk.currentFile->mode = mode;
}

void ProgressFeed::takeFigures(const EngineOutputChunk::Line& line, ChunkShown& chunk) {
    if (!line.figures)
        return;
    chunk.figures = &line;
    if (line.figures->isComplete())
        mRetrying[EngineOne] = mRetrying[EngineTwo] = false;
    // The status may come from an earlier line than the figures: if only the second of three
    // records brings a speed, the status is the second's and the percentage the third's.
    if (line.transferSpeed)
        chunk.status = &line;
}

void ProgressFeed::show(const ChunkShown& chunk, ProgressWindowState& shown) {
    if (chunk.currentFile) {
        shown.engineOne.name = chunk.currentFile->path;
        shown.engineOne.tip = chunk.currentFile->path;
        shown.engineOne.size =
            TSUtility::formatedFileSizeAsString(QVariant::fromValue(quint64(chunk.currentFile->size)));
        shown.engineOne.mode = chunk.currentFile->mode;
    }
    if (chunk.engineTwoNameCleared)
        shown.engineTwo.name.clear();
    if (chunk.figures) {
        // The conversion drops the fraction: 99.99 percent gives level 99, so the level reaches
        // 100 only when the run's figures do.
        shown.level = int(chunk.figures->figures->percent());
        shown.progressText = chunk.figures->figures->progressText();
        shown.estimatedTime = chunk.figures->remainingClock.text();
    }
    if (const std::optional<QString> status = chunk.status ? chunk.status->transferStatus() : std::nullopt)
        shown.transferStatus = *status;
}
