#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <limits>

class DisplayLateness;

// The gaps of a program's window thread as its watchdog recorded them (see MainThreadWatchdog: the
// program keeps the record where its environment names a file). The tests and benches that drive
// the real application read it to tell how long its windows stood unanswered.
class WindowThreadGaps {
public:
    explicit WindowThreadGaps(const QString& record);

    // The longest gap, in milliseconds, that ended between the two moments (milliseconds since
    // the epoch); 0 when none was recorded.
    qint64 longestMs(qint64 fromMs = 0, qint64 untilMs = std::numeric_limits<qint64>::max()) const;
    // The longest gap less the time the thread waited in it for a processor and, where the
    // display's late answers are known, the time it stood blocked while its display answered
    // late: what the program's own work and waits held its windows up, whatever else kept the
    // machine, and the display server on it, busy.
    qint64 longestOwnMs(const DisplayLateness* display = nullptr) const;

private:
    struct Gap {
        qint64 endMs;
        qint64 ms;
        qint64 processorWaitMs;
        qint64 blockedMs;
    };
    QList<Gap> gaps() const;

    QString mRecord;
};
