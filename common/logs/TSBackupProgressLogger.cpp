/*
 * Collects finished log lines in memory and writes them to their files in large pieces. The public
 * calls format the message through TSLogger, pick a buffer and pass on a function that gives the
 * file's path, which append calls when a write-out is due. Session calls go through appendSession,
 * which records a failed write-out in mSessionLinesLost; trace calls use append directly and
 * ignore its result.
 */
#include "TSBackupProgressLogger.h"

#include "FileFunctions.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TraceSink.h"

#include <exception>

TSBackupProgressLogger& TSBackupProgressLogger::progressLogger() {
    // Never destroyed: threads may still log while the process exits.
    static TSBackupProgressLogger* const shared = new TSBackupProgressLogger;
    return *shared;
}

void TSBackupProgressLogger::logDaemonSession(const QString& message, bool flush) {
    appendSession(mProgressedBackupFilesNames, TSLogger::sessionLine(TSLogger::Information, message),
                  configuredFile("ScheduledBackupLog"), flush);
}

void TSBackupProgressLogger::flushDaemonSession() {
    appendSession(mProgressedBackupFilesNames, std::nullopt, configuredFile("ScheduledBackupLog"), true);
}

void TSBackupProgressLogger::logTessarySession(const QString& message, bool flush) {
    appendSession(mProgressedBackupFilesNames, TSLogger::sessionLine(TSLogger::Information, message),
                  configuredFile("InteractiveSessionLog"), flush);
}

void TSBackupProgressLogger::writeSessionLog(const std::optional<QString>& message, const QString& path,
                                             bool flush) {
    std::optional<QString> line;
    if (message)
        line = TSLogger::sessionLine(TSLogger::Information, *message);
    // A missing message forces the write-out. The lambda may hold path by reference because append
    // calls it before this call returns.
    appendSession(
        mProgressedSessionFilesNames, line, [&path] { return path; }, flush || !message);
}

void TSBackupProgressLogger::logDaemonSessionAndWrite(const QString& message, const QString& path) {
    // Made once, the line carries the same date in both logs even when the minute turns between
    // the two appends.
    const QString line = TSLogger::sessionLine(TSLogger::Information, message);
    appendSession(mProgressedBackupFilesNames, line, configuredFile("ScheduledBackupLog"), false);
    appendSession(
        mProgressedSessionFilesNames, line, [&path] { return path; }, false);
}

void TSBackupProgressLogger::logInteractiveTrace(const std::optional<QString>& message, bool flush) {
    if (!message)
        return;
    append(mInteractiveTraceMsgs, TSLogger::bufferedTraceLine(*message),
           configuredFile("InteractiveTraceFilePath"), flush);
}

void TSBackupProgressLogger::logDaemonTrace(const std::optional<QString>& message, bool flush) {
    if (!message)
        return;
    // Daemon trace lines come from timers and workers alike; a failure to log one must not
    // end the operation that logs it.
    try {
        std::optional<QString> line;
        if (!message->isEmpty())
            line = TSLogger::bufferedTraceLine(*message);
        append(mDaemonTraceMsgs, line, configuredFile("DaemonTraceFilePath"), flush);
    } catch (const std::exception&) {
    }
}

void TSBackupProgressLogger::refreshSessionLogBuffer() {
    std::lock_guard locker(mProgressedSessionFilesNames.lock);
    mProgressedSessionFilesNames.text.resize(0);
}

void TSBackupProgressLogger::writeUsingMainThread() {
    // Looked up before the lock is taken: std::mutex is not recursive, so a lookup that logged
    // into this buffer would block itself.
    const QString path = TSLocalizedString("DaemonTraceFilePath");
    std::lock_guard locker(mDaemonTraceMsgs.lock);
    writeToFile(path, mDaemonTraceMsgs.text);
}

void TSBackupProgressLogger::appendSession(Buffer& buffer, const std::optional<QString>& line,
                                           const std::function<QString()>& file, bool writeOut) {
    // Set here but not reset: a later write-out that succeeds does not bring back the lines lost
    // earlier.
    if (!append(buffer, line, file, writeOut))
        mSessionLinesLost = true;
}

bool TSBackupProgressLogger::append(Buffer& buffer, const std::optional<QString>& line,
                                    const std::function<QString()>& file, bool writeOut) {
    {
        std::lock_guard locker(buffer.lock);
        if (line)
            buffer.text += *line;
        // The size includes the line just added: 51150 characters held plus a line of 50 make
        // 51200, which is not below the threshold, so this call writes.
        if (!writeOut && buffer.text.size() < threshold)
            return true;
    }
    const QString path = file();
    // Whatever other threads added meanwhile goes out too, in order; if one of them has
    // written the buffer out already, what is left (perhaps nothing) is written. A write
    // that traces must not come back here for the lock this thread holds.
    TraceSink::ToStandardError direct;
    std::lock_guard locker(buffer.lock);
    const bool written = writeToFile(path, buffer.text);
    if (!written)
        TraceSink::trace(QString("%1 could not be written: %2 characters of its lines are lost")
                             .arg(path)
                             .arg(buffer.text.size()));
    // Emptied after a failed write too, so that a full disk cannot make the buffer grow without
    // end; the trace above needs the size before this.
    buffer.text.resize(0);
    return written;
}

std::function<QString()> TSBackupProgressLogger::configuredFile(const char* key) {
    // The function keeps just the pointer, so key must outlive it, as the string literals passed
    // in this class do.
    return [key] { return TSLocalizedString(key); };
}
