#pragma once

#include <QString>

#include <optional>

// The scheduler state file (configured under SchedulerState): one code as UTF-8 text, through
// which the monitor and the application ask the daemon to stop its scheduled run, and the daemon
// says whether one runs. The daemon writes "0" at start and after each run and "1" when a
// scheduled run starts; the scheduler windows write "2" (only over "0") and "3"; the monitor
// writes "5" when the cut-off time is reached. The daemon acts on "3" and "5".
//
// A missing file, and one that holds no known code (empty, damaged, binary, too large), reads as
// no code: nobody asked for anything. Each write replaces the whole file atomically.
class SchedulerState {
public:
    enum class Code {
        Idle = 0,
        ScheduledRunStarted = 1,
        ImmediateBackupQueued = 2,
        StopRequested = 3,
        CutoffReached = 5
    };

    explicit SchedulerState(const QString& path);
    // The configured path.
    static QString path();

    // The code as stored ("0", "1", "2", "3", "5").
    static QString text(Code code);
    // The code of a text; none for anything else. Blanks around the code are allowed.
    static std::optional<Code> code(const QString& text);

    std::optional<Code> read() const;
    bool write(Code code, QString* error = nullptr) const;

private:
    QString mPath;
};
