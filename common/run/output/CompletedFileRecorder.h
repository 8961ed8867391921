#pragma once

#include "EngineOutputChunk.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <utility>

// The per-file work of a run's engine output, the same in both programs: a file the run took as
// complete is named in the online log and in the run's session logs ("Backed up file" or
// "Restored file" with its size), handed to the previews of an account that makes them, and a
// backed-up file is recorded for the local file-list database, one record per file. Each program
// gives its own logs, previews and journal; the daemon and the application call it for every
// line of every chunk.
class CompletedFileRecorder {
public:
    struct Sinks {
        // One line for the run's session text and session file, not flushed.
        std::function<void(const QString& line)> sessionLine;
        // A backed-up file for the account's previews; none for an account without them.
        std::function<void(const QString& path)> preview;
        // The record {"LDBFilePath", "LDBFileSize"} of a backed-up file.
        std::function<void(const QVariantMap& record)> journal;
    };

    explicit CompletedFileRecorder(Sinks sinks) : mSinks(std::move(sinks)) {}

    void take(const EngineOutputChunk::Line& line, bool restore) const;

private:
    void logBackedUpFile(const EngineProgressRecord& record) const;
    void logRestoredFile(const EngineProgressRecord& record) const;

    Sinks mSinks;
};
