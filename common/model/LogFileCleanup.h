#pragma once

// Keeps the logs that grow for the life of the installation from growing without end: the
// daemon calls this from time to time, and each log over its limit is deleted whole (the next
// line starts a new one). The daemon's trace and the scheduled backup's session log are
// limited to 204800 bytes, the monitor's trace to 102400. A log that is a symbolic link is
// measured by the file it points to, and the link is what is deleted.
class LogFileCleanup {
public:
    static void cleanupLogFiles();
};
