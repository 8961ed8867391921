#pragma once

#include "TSLoggerUserNames.h"

#include <QString>

#include <memory>
#include <optional>

// The direct logs of every program: session logs, which the user reads (one dated line per
// event with a type word), trace logs, which record the start and exit of longer operations
// for support, and the scheduled backup's error log. Each call formats one line, applies the
// two line rewrites and appends it at once through writeToFile; nothing is buffered (see
// TSBackupProgressLogger for that). Any thread may call; no failure is reported.
//
// Message parameters that may be missing are std::optional: std::nullopt is "no message" and
// writes nothing, while an empty QString is a message and gives a line with an empty text.
class TSLogger {
public:
    // Log type codes, the index of the type word of a session line.
    enum Type { Information = 0, Success = 1, Error = 2, Warning = 3 };

    // One session line of the given type (0-3) appended to the file.
    static void logMsg(const QString& message, int type, const QString& path);
    // Callers format the message themselves (QString::arg) and pick the type by the name.
    static void logInfoToFile(const QString& path, const QString& message);
    static void logSuccessToFile(const QString& path, const QString& message);
    static void logErrorToFile(const QString& path, const QString& message);
    static void logWarningToFile(const QString& path, const QString& message);
    static void writeSessionLog(const QString& message, const QString& path);

    // An "Information" line to the interactive run's and the scheduled backup's session log.
    static void logTessarySession(const std::optional<QString>& message);
    static void logDaemonSession(const std::optional<QString>& message);

    // A direct trace entry to the application's, the monitor's and the daemon's trace log, on a
    // line of its own.
    static void logInteractiveTrace(const std::optional<QString>& message);
    static void logMonitorTrace(const std::optional<QString>& message);
    static void logDaemonTrace(const std::optional<QString>& message);

    // The name of a new session log file: the operation word and the current time, as
    // "Backup 12-09-2026-08-07-20", without extension; "" for an unknown operation code.
    static QString constructSessionFileNameforOperarion(int operation);

    // A log's UTF-8 text for display: the last 20480 characters, "" when it cannot be read or is
    // no regular file. Only the log's end is read.
    static QString getUTT8StringFromFile(const QString& path);

    static QString scheduledBackupErrorLogPath();
    static QString getErrorLogContentForScheduledBackup();
    static void writeErrorMessageForScheduledBackup(const QString& message);
    static void clearErrorLogForScheduledBackup();

    // The registered program's answers; "" when none is registered.
    static QString actualUserName();
    static QString mappedUserName();
    // Registers the program's user names for the rewrites; nullptr unregisters.
    static void setUserNames(std::shared_ptr<const TSLoggerUserNames> names);
    // Unregisters the names when they are the registered ones; a later registration stays.
    static void clearUserNames(const TSLoggerUserNames* names);

    // The lines as they are written, shared with the buffered logger. The session line is
    // "<type word> : <date> : <message> \n" (a type outside 0-3 is written as "Information"),
    // the direct and the buffered trace line "<date> : <message> \n", without the line breaks
    // that end the message; the date is the current time as "%a %b %d %Y %I:%M %p" in the
    // C locale. Each line is rewritten: the mapped user name, in any letter case, becomes the
    // actual one, and for the brand "Norvane for Mac" every "::tessary", in any letter case,
    // becomes "::norvane".
    static QString sessionLine(int type, const QString& message);
    static QString directTraceEntry(const QString& message);
    static QString bufferedTraceLine(const QString& message);

private:
    static QString dateText();
    static QString rewrittenLine(const QString& line);
};
