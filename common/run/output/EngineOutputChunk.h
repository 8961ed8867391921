#pragma once

#include "EngineProgressRecord.h"
#include "ProgressFigures.h"

#include <QList>
#include <QString>

#include <optional>

// One chunk of an engine's standard output as the run took it, line by line, for what the
// program does in its own way: its logs, its journal of backed-up files and its window. The run
// has already counted it (RunOutput).
struct EngineOutputChunk {
    struct Line {
        // None for the tool's other lines and the records of no file.
        std::optional<EngineProgressRecord> record;
        // A complete transfer the run had not taken before: the program records it for its file
        // database.
        bool recorded = false;
        // ... and names it in its session logs: its size is known and it was not in sync.
        bool backedUp = false;
        // An in-sync record due on the window's current-file line (one in so many).
        bool syncShown = false;
        // The run's figures after the record, and the average speed of the status line the
        // record's rate brought.
        std::optional<ProgressFigures> figures;
        std::optional<double> transferSpeed;
        // The time still needed after the record, written out only for the line shown.
        ProgressFigures::RemainingClock remainingClock;

        // The status line of the record's rate: written only for the line a window shows, as a
        // chunk of a thousand records shows one.
        std::optional<QString> transferStatus() const {
            return transferSpeed && figures ? figures->transferStatusText(*transferSpeed) : std::nullopt;
        }
    };

    // The chunk held text (it may still hold no line but empty ones).
    bool hasText = false;
    // Every line that is not empty, in order.
    QList<Line> lines;
};
