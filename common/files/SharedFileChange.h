#pragma once

#include "LockAttempt.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

// A change of a file that several programs share, made without letting the calling thread wait
// for the file's lock, for the window threads of the monitor and the application: the change is
// tried at once with a lock that does not wait and, while another program holds the lock, tried
// again from the event loop until it is made, fails for another reason, or the lock stayed taken
// for the whole patience. finished() tells the outcome once, on the caller's thread; when the lock
// was free it comes from within start(), so a caller sees the change made when start() returns.
// A new start() or cancel() drops a change still waiting, and nothing more is said of it.
class SharedFileChange : public QObject {
    Q_OBJECT
public:
    // One try; the reason in error when it is not Done.
    using Try = std::function<LockAttempt(QString* error)>;

    static constexpr std::chrono::milliseconds kRetryInterval{50};
    // Longer than another program holds a shared file for any read, change and write it makes.
    static constexpr std::chrono::milliseconds kDefaultPatience{60000};
    // How long a change the user asked for in a window waits for the lock before the user is told
    // that the file stayed locked: as long as the programs ever waited for it on their window's
    // thread, which stood still meanwhile.
    static constexpr std::chrono::milliseconds kUserPatience{5000};

    // What the user reads when the lock of a file stayed taken: what was not done, and the file.
    static QString busyNotice(const QString& notDone, const QString& file);

    explicit SharedFileChange(QObject* parent = nullptr);

    void start(Try attempt, std::chrono::milliseconds patience = kDefaultPatience);
    void cancel();
    bool isWaiting() const { return mRetry.isActive(); }
    // How the last change ended: Busy when the lock stayed taken for the whole patience.
    LockAttempt outcome() const { return mOutcome; }

signals:
    void finished(bool done, const QString& error);

private:
    void tryOnce();

    Try mAttempt;
    QTimer mRetry;
    std::chrono::steady_clock::time_point mDeadline;
    LockAttempt mOutcome = LockAttempt::Done;
};
