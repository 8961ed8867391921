/*
 * Checks three log files in turn and unlinks each one that has outgrown its limit. Paths come from
 * the localized string table, and the checks are independent, so one missing log does not stop the
 * others.
 */
#include "LogFileCleanup.h"

#include "TSLocalizedString.h"
#include "TSLogger.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t daemonTraceLimit = 204800;
constexpr off_t scheduledBackupLogLimit = 204800;
constexpr off_t monitorTraceLimit = 102400;

bool isLargerThan(const QString& path, off_t limit) {
    struct stat status {};
    // An empty path or a failed stat counts as not too large. A log of exactly the limit stays:
    // 204800 bytes is kept, 204801 is not.
    return !path.isEmpty() && stat(QFile::encodeName(path).constData(), &status) == 0 &&
           status.st_size > limit;
}

void deleteFile(const QString& path) {
    // The result is ignored; a log that could not be removed is measured again at the next call.
    unlink(QFile::encodeName(path).constData());
}

} // namespace

void LogFileCleanup::cleanupLogFiles() {
    const QString daemonTrace = TSLocalizedString("DaemonTraceFilePath");
    if (isLargerThan(daemonTrace, daemonTraceLimit))
        deleteFile(daemonTrace);

    const QString scheduledBackupLog = TSLocalizedString("ScheduledBackupLog");
    if (isLargerThan(scheduledBackupLog, scheduledBackupLogLimit)) {
        TSLogger::logDaemonTrace("Removing ScheduleBackupLog");
        deleteFile(scheduledBackupLog);
    }

    const QString monitorTrace = TSLocalizedString("MonitorTraceFilePath");
    if (isLargerThan(monitorTrace, monitorTraceLimit))
        deleteFile(monitorTrace);
}
