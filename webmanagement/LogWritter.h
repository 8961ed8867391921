#pragma once

#include <QMutex>
#include <QString>

// The agent's trace log, written by both threads: lines are pooled and written when one asks to
// flush or the pool passes 1 MiB, each write after cutting the file down to its last tenth once
// it has reached 1 MiB. The pool and the file are used under one mutex.
class LogWritter {
public:
    static constexpr qint64 kLimit = 1048576;

    static LogWritter& SharedLogWritter();

    void SetLogFileLocation(const QString& path);
    QString logFileLocation() const;
    void WriteLogMessage(const QString& message, bool flush);
    // Keeps the last tenth of a log that has reached kLimit, through a temporary file renamed
    // over the log.
    void TruncateLogFile();
    void AppendMessagePool(const QString& text);
    void ClearMessagePool();

private:
    void truncateLocked();
    void appendLocked(const QByteArray& text);

    mutable QMutex mLock;
    QString mLogFileLocation;
    QString mMessagePool;
};
