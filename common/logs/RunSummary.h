#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The count lines that end a backup or a restore: how many files were considered, transferred,
// not transferred and in sync, and what was left out. The daemon writes them at the end of a
// scheduled run and the application at the end of an interactive one; each line has a form for
// the session text (the running log) and one for the run's session file, which differ only in
// blanks and in the "file(s)" of two lines, as the readers of both logs expect.
//
// It works on a copy of the run's counters and gives back the counters as it settled them, so the
// caller can keep them for the run's other reports: negative counters count as 0, the transferred
// files never exceed the total, and files that failed verification are not counted as
// transferred.
class RunSummary {
public:
    enum class Operation { Backup, Restore };

    struct Counters {
        Operation operation = Operation::Backup;
        int totalFileCount = 0;
        int successCount = 0;
        int failureCount = 0;
        int verificationFailedCount = 0;
        int fileInSyncCount = 0;
        bool filesEnumerationComplete = false;
        bool accountUnderMaintenance = false;
        // Symbolic links neither followed nor stored, and files inside bundles that were skipped.
        QStringList skippedLinks;
        QStringList skippedFiles;
        // Changed files a continuous backup left out for their size.
        QStringList filesTooLarge;
        // Pipes, sockets and devices: the engines send regular files only.
        QStringList skippedSpecialFiles;
        bool filesExcluded = false;
        // The throttle's values while the machine is in use and while it is not, as the daemon's
        // preferences give them; none while the throttle is off. Said after a backup only.
        std::optional<std::pair<QString, QString>> bandwidthThrottle;
    };

    struct Line {
        QString sessionText;
        QString sessionFile;
        bool operator==(const Line&) const = default;
    };

    static RunSummary logFileTransferCounts(const Counters& run);
    // The line that names the files a continuous backup left out for their size, and why; also
    // written on its own when a round has nothing else to send.
    static QString filesTooLargeLine(const QStringList& paths);

    const Counters& counters() const { return mCounters; }
    const QList<Line>& lines() const { return mLines; }

private:
    void settleCounts();
    void logRestoreCountLines();
    void logBackupCountLines();
    void logFailureAndSyncLines();
    void logLeftOutFiles();
    void logThrottleLine();
    void add(const QString& sessionText, const QString& sessionFile);
    void add(const QString& both) { add(both, both); }

    Counters mCounters;
    QList<Line> mLines;
};
