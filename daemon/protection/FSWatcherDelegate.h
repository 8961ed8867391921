#pragma once

#include <QString>

class FSData;

// Who hears of the watcher's wanted events; called on the watcher's own thread.
class FSWatcherDelegate {
public:
    virtual ~FSWatcherDelegate() = default;
    virtual void eventOccured(const FSData& data) = 0;
    // A line for the trace log about what the watcher could not watch or read; tellUser marks
    // the one line that the user must hear too (changes are then found by rescans, later).
    virtual void watcherNotice(const QString& text, bool tellUser) = 0;
};
