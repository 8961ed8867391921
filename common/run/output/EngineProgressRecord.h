#pragma once

#include <QString>

#include <functional>
#include <optional>

// One progress record of an engine's standard output, as the run reads it: the file, how it went
// (full, incremental, already in sync), its sizes and the tool's rate. Both engine kinds print
// them, each in its own form; both programs read them alike.
struct EngineProgressRecord {
    // Whether the run sends the files to the account or brings them back: the tool prints the
    // same types both ways, and the run's direction names them.
    enum class Direction { Backup, Restore };

    static inline const QString kFullBackupLabel = QStringLiteral("[Full Backup]");
    static inline const QString kIncrementalBackupLabel = QStringLiteral("[Incremental Backup]");
    static inline const QString kFullRestoreLabel = QStringLiteral("[Full Restore]");
    static inline const QString kIncrementalRestoreLabel = QStringLiteral("[Incremental Restore]");
    static inline const QString kSyncFileLabel = QStringLiteral("[Sync File]");

    // One of the labels above, of the run's direction or in sync; empty for another kind of
    // transfer.
    QString label;
    // Absolute; empty when the record names no file.
    QString path;
    double size = 0;
    double offset = 0;
    double totalTransfer = 0;
    double cumulativeSize = 0;
    bool complete = false;
    QString rate;

    // Calls perLine once for every line of the chunk that is not empty, with the line's record or
    // none: the tool's other lines (shorter than any record, or of another form) and a record of
    // the file "(null)" count as none. Text of any size or encoding is read this way.
    static void forEachLine(const QString& text, Direction direction,
                            const std::function<void(const std::optional<EngineProgressRecord>&)>& perLine);
};
