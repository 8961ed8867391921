#pragma once

#include "SharedFileChange.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>

// Changes of files that several programs share, which a window's thread asks for one after
// another and which must be made in that order, none of them letting the thread wait for a file's
// lock: each is tried at once and, while another program holds its file's lock, again from the
// event loop (SharedFileChange), and the ones behind it wait their turn. Each change's end is
// told to its own callback, on the caller's thread: Done, Failed, or Busy when the lock stayed
// taken for the whole patience. A change whose lock is free is made, and told, within enqueue()
// when nothing waits before it.
class SharedFileChangeQueue : public QObject {
    Q_OBJECT
public:
    using Ended = std::function<void(LockAttempt outcome, const QString& error)>;

    explicit SharedFileChangeQueue(std::chrono::milliseconds patience = SharedFileChange::kUserPatience,
                                   QObject* parent = nullptr);

    void enqueue(SharedFileChange::Try attempt, Ended ended = {});
    bool isWaiting() const { return !mPending.isEmpty(); }
    // For an owner that ends while changes still wait, when no window waits on it any more: each
    // is made now, waiting for its lock up to the patience on this thread, as nothing would try it
    // again. Their callbacks do not run, since their owner is going.
    void finishNow();

private:
    struct Step {
        SharedFileChange::Try attempt;
        Ended ended;
    };

    void startHead();
    void headEnded(const QString& error);

    std::chrono::milliseconds mPatience;
    QList<Step> mPending;
    SharedFileChange mChange;
};
