#pragma once

#include "TSBackupProgressLogger.h"

#include <QString>

// A line of the daemon's trace log. Most lines are written out at once, so that the log tells
// where a daemon that ended abruptly was; the lines of a busy path (each engine's error, each
// journal write) stay buffered with flush false until the next line that flushes.
inline void trace(const QString& message, bool flush = true) {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(message, flush);
}
