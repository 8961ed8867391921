/*
 * Runs an attempt at once and, while it reports Busy before the deadline, again from a single-shot
 * timer, so the thread is back in its event loop between tries.
 */
#include "SharedFileChange.h"

SharedFileChange::SharedFileChange(QObject* parent) : QObject(parent) {
    mRetry.setSingleShot(true);
    mRetry.setInterval(kRetryInterval);
    connect(&mRetry, &QTimer::timeout, this, &SharedFileChange::tryOnce);
}

void SharedFileChange::start(Try attempt, std::chrono::milliseconds patience) {
    cancel();
    mAttempt = std::move(attempt);
    mDeadline = std::chrono::steady_clock::now() + patience;
    tryOnce();
}

void SharedFileChange::cancel() {
    mRetry.stop();
    mAttempt = nullptr;
}

void SharedFileChange::tryOnce() {
    if (!mAttempt)
        return;
    QString error;
    const LockAttempt outcome = mAttempt(&error);
    // Checked after the try, so even a patience of zero gives one attempt.
    if (outcome == LockAttempt::Busy && std::chrono::steady_clock::now() < mDeadline) {
        mRetry.start();
        return;
    }
    // Cleared and recorded before the signal: a slot may then call start() without its new attempt
    // being wiped, and outcome() is already right.
    mAttempt = nullptr;
    mOutcome = outcome;
    emit finished(outcome == LockAttempt::Done, error);
}

QString SharedFileChange::busyNotice(const QString& notDone, const QString& file) {
    return QString("%1, as another program kept the file \"%2\" locked. Please try again in a moment.")
        .arg(notDone, file);
}
