#pragma once

#include "ThreadSchedulerTimes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

// The longest time the main thread was kept from its events while the watchdog lives: a timer
// ticks every 10 ms, and the longest gap between two ticks is how long a window could not have
// answered the user. The benches hold it against the 100 ms a window may stay unanswered.
//
// With a record file, each gap longer than a few ticks is also appended to it as it ends, one
// line "<end, milliseconds since the epoch> <gap in milliseconds> <of which the thread waited for
// a processor, milliseconds> <of which it was blocked, milliseconds>": the application keeps such
// a record when the environment names a file (kRecordVariable), so that a bench or a test that
// drives the real program can tell how long its window thread stood still during what it did, how
// much of that a busy machine kept it waiting, and how much it waited for something (a disk, a
// lock, a peer, its display) rather than worked.
class MainThreadWatchdog {
public:
    explicit MainThreadWatchdog(const QString& recordPath = QString());
    double longestGapSeconds() const;

    static constexpr const char* kRecordVariable = "NORVANE_WINDOW_THREAD_GAPS";

    // A program's watchdog, only where its environment names a record: its timer would wake an
    // idle program. It watches the event loop once the first turn, which lays out and draws the
    // first windows, has ended (the time to the first window is the start bench's), and goes when
    // the loop ends.
    static void watchWhereAsked(QCoreApplication& application);

private:
    void tick();

    QTimer mTimer;
    QElapsedTimer mSinceTick;
    double mLongest = 0;
    ThreadSchedulerTimes mTimes;
    QString mRecordPath;
};
