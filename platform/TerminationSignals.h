#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT - the service manager's stop at logout or shutdown, Ctrl-C in a terminal -
// as a Qt signal on the event loop of the thread that made the object, so that a program stops
// its children, threads and databases in order before it exits, instead of dying where it
// stands. The handler only writes the signal's number into a pipe, the one thing a handler can
// do safely whatever the program was doing; the event loop reads the pipe.
//
// Each signal is taken once: a second one, sent while the program is still stopping, has its
// default action and ends the program at once. One object at a time in a process; destroying
// it gives both signals back their default action.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or the handlers could not be set up: the signals then keep their
    // default action.
    bool isListening() const { return mNotifier != nullptr; }
    // A signal has arrived since the object was made. Any thread may ask, also one that blocks
    // the event loop: a wait that cannot see the loop (a web request through a proxy that never
    // answers) ends early instead of holding the stop up.
    static bool isRequested();

signals:
    void received(int signal);

private:
    void readPending();

    int mReadEnd = -1;
    int mWriteEnd = -1;
    QSocketNotifier* mNotifier = nullptr;
};
