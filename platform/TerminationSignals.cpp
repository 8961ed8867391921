/*
 * Carries SIGTERM and SIGINT from the handler to the event loop. The constructor publishes the
 * pipe's write end before it installs the handler, so the first signal already finds it; the
 * notifier then wakes readPending. The flag is set apart from the pipe, so isRequested answers
 * even while the loop is blocked.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

std::atomic<int> gWriteEnd{-1};
std::atomic<bool> gRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores the flag");

extern "C" void noteTermination(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    gRequested.store(true);
    const auto number = static_cast<unsigned char>(signal);
    const int writeEnd = gWriteEnd.load();
    if (writeEnd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(writeEnd, &number, 1);
    errno = savedErrno;
}

void setAction(void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    mReadEnd = ends[0];
    mWriteEnd = ends[1];
    gWriteEnd.store(mWriteEnd);
    gRequested.store(false);
    mNotifier = new QSocketNotifier(mReadEnd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    // SA_RESETHAND works per signal: after a SIGTERM, a first SIGINT is still caught.
    setAction(noteTermination, SA_RESTART | SA_RESETHAND);
}

TerminationSignals::~TerminationSignals() {
    // Goes first, so that no later signal writes to a closed descriptor.
    setAction(SIG_DFL, 0);
    gWriteEnd.store(-1);
    delete mNotifier;
    for (const int end : {mReadEnd, mWriteEnd})
        if (end >= 0)
            ::close(end);
}

bool TerminationSignals::isRequested() {
    return gRequested.load();
}

void TerminationSignals::readPending() {
    unsigned char number = 0;
    // The read end is non-blocking, so an empty pipe ends the loop.
    while (::read(mReadEnd, &number, 1) == 1)
        emit received(number);
}
