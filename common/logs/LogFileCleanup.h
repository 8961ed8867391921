#pragma once

// Keeps the logs that grow for the life of the installation from growing without end: each log
// over its limit is deleted whole (the next line starts a new one). A log that is a symbolic link
// is measured by the file it points to, and the link is what is deleted.
class LogFileCleanup {
public:
    // The daemon's, called from time to time: its trace and the scheduled backup's session log
    // over 204800 bytes, the monitor's trace over 102400.
    static void cleanupLogFiles();
    // The application's, called as an interactive run starts: its trace over 102400 bytes and the
    // interactive session log over 204800.
    static void cleanupApplicationLogFiles();
};
