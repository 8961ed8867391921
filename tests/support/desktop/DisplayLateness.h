#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <xcb/xcb.h>

// When an X display answered late: a worker on a connection of its own asks the display for a
// reply every few milliseconds and keeps each stretch in which the reply took longer than a
// window thread's ordinary turn, less the time the worker itself waited for a processor. A
// program that stood blocked in such a stretch waited for a display that answered nobody: the
// machine's load on the display server, not its own doing.
class DisplayLateness {
public:
    // ":<number>"; connected once it returns, so that the display's late answers from then on are
    // kept. Nothing is kept when the display cannot be reached.
    explicit DisplayLateness(const QString& display);
    ~DisplayLateness();
    DisplayLateness(const DisplayLateness&) = delete;
    DisplayLateness& operator=(const DisplayLateness&) = delete;

    // The probe ends and its connection closes; what it kept stays. To be called before the
    // display ends: a request written to a display that has gone raises SIGPIPE, which ends the
    // whole test program.
    void stop();

    // How many milliseconds between the two moments (milliseconds since the epoch) the display
    // answered late.
    qint64 lateMsWithin(qint64 fromMs, qint64 untilMs) const;

private:
    struct Late {
        qint64 fromMs;
        qint64 untilMs;
    };
    void probe();

    xcb_connection_t* mConnection;
    mutable std::mutex mMutex;
    std::condition_variable mStopped;
    bool mStop = false;
    QList<Late> mLate;
    std::thread mWorker;
};
