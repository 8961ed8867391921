#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

// The buffered logger for the many lines of a run (engine progress, per-file events): lines
// collect in memory and a buffer is written to its file when it reaches 51200 characters or
// when the caller asks for a flush, instead of opening the file for every line. Text still
// buffered when the process ends is lost, so a run ends with a flush.
//
// Four buffers: 1. session lines of the interactive run or the scheduled backup (one buffer
// for both; the call that writes it out names the file), 2. session lines for a file the
// caller names, 3. the application's trace lines, 4. the daemon's trace lines.
//
// Worker threads log into buffer 4 while the main thread does too, so every buffer is guarded
// by its own mutex, held for the append and again from the write-out through the emptying:
// no line is lost between a write-out and the emptying, lines reach the file in the order
// they were buffered, and no call waits for the main thread (so none can deadlock on it).
//
// Message parameters that may be missing are std::optional: std::nullopt is "no message",
// an empty QString is a message (see each call for the difference it makes).
class TSBackupProgressLogger {
public:
    static constexpr qsizetype threshold = 51200;

    // The process's shared logger, created on first use and kept until the process ends.
    // A program may also make loggers of its own, each with its own four buffers.
    static TSBackupProgressLogger& progressLogger();

    TSBackupProgressLogger() = default;
    TSBackupProgressLogger(const TSBackupProgressLogger&) = delete;
    TSBackupProgressLogger& operator=(const TSBackupProgressLogger&) = delete;

    // An "Information" session line into buffer 1, written out to the scheduled backup's
    // (interactive run's) session log at the threshold or on flush.
    void logDaemonSession(const QString& message, bool flush);
    void logTessarySession(const QString& message, bool flush);
    // Writes buffer 1 out to the scheduled backup's session log.
    void flushDaemonSession();
    // An "Information" session line into buffer 2 when a message is given, written out to the
    // path at the threshold or on flush. A call without a message is a flush.
    void writeSessionLog(const std::optional<QString>& message, const QString& path, bool flush);
    // The one line of both calls above, logDaemonSession and writeSessionLog, made once: a
    // scheduled backup names each of its files in both logs.
    void logDaemonSessionAndWrite(const QString& message, const QString& path);
    // A trace line into buffer 3, written out to the application's trace log at the threshold
    // or on flush; nothing at all without a message.
    void logInteractiveTrace(const std::optional<QString>& message, bool flush);
    // A trace line into buffer 4 for a non-empty message. With a message (an empty one too)
    // buffer 4 is written out to the daemon's trace log at the threshold or on flush; without
    // one (std::nullopt) nothing is written, whatever the flush. So logDaemonTrace("", true)
    // is the daemon trace's flush.
    void logDaemonTrace(const std::optional<QString>& message, bool flush);
    // Empties buffer 2 without writing it.
    void refreshSessionLogBuffer();
    // Writes buffer 4 to the daemon's trace log, when it holds anything, and keeps it.
    void writeUsingMainThread();
    // Whether session lines (buffers 1 and 2) were lost since the last call, their file not
    // written (a full disk, a file-size limit): a run's records are then not whole. Clears it.
    bool takeLostSessionLines() { return mSessionLinesLost.exchange(false); }

private:
    struct Buffer {
        std::mutex lock;
        QString text;
    };

    // Appends the line (when given) and writes the buffer out to the file and empties it when
    // it reaches the threshold or writeOut is set. Nothing that could log in turn runs under
    // the lock: the line is made before (it consults the configuration and the registered
    // user names), and the file's path is looked up between the append and the write-out,
    // only when one is due, as a lookup costs far more than a line.
    // False when a write-out was due and failed; standard error says so at once.
    static bool append(Buffer& buffer, const std::optional<QString>& line,
                       const std::function<QString()>& file, bool writeOut);
    void appendSession(Buffer& buffer, const std::optional<QString>& line,
                       const std::function<QString()>& file, bool writeOut);
    static std::function<QString()> configuredFile(const char* key);

    Buffer mProgressedBackupFilesNames;
    Buffer mProgressedSessionFilesNames;
    Buffer mInteractiveTraceMsgs;
    Buffer mDaemonTraceMsgs;
    std::atomic<bool> mSessionLinesLost{false};
};
