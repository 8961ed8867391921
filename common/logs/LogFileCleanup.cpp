/*
 * Deletes logs that have outgrown a fixed size, finding each path by its key in TSLocalizedString
 * and measuring it with stat right before the unlink.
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
constexpr off_t interactiveTraceLimit = 102400;
constexpr off_t interactiveSessionLogLimit = 204800;

// A log of exactly the limit stays: 204800 bytes are kept, 204801 are not. An empty path or a
// failed stat counts as not larger, so a log that does not exist is passed over.
bool isLargerThan(const QString& path, off_t limit) {
    struct stat status {};
    return !path.isEmpty() && stat(QFile::encodeName(path).constData(), &status) == 0 &&
           status.st_size > limit;
}

void deleteFile(const QString& path) {
    unlink(QFile::encodeName(path).constData());
}

void deleteWhenLargerThan(const char* key, off_t limit) {
    const QString path = TSLocalizedString(key);
    if (isLargerThan(path, limit))
        deleteFile(path);
}

} // namespace

void LogFileCleanup::cleanupLogFiles() {
    deleteWhenLargerThan("DaemonTraceFilePath", daemonTraceLimit);

    // Spelled out here so that the removal is traced before the file goes.
    const QString scheduledBackupLog = TSLocalizedString("ScheduledBackupLog");
    if (isLargerThan(scheduledBackupLog, scheduledBackupLogLimit)) {
        TSLogger::logDaemonTrace("Removing ScheduleBackupLog");
        deleteFile(scheduledBackupLog);
    }

    deleteWhenLargerThan("MonitorTraceFilePath", monitorTraceLimit);
}

void LogFileCleanup::cleanupApplicationLogFiles() {
    deleteWhenLargerThan("InteractiveTraceFilePath", interactiveTraceLimit);
    deleteWhenLargerThan("InteractiveSessionLog", interactiveSessionLogLimit);
}
