/*
 * Opens a pidfd for the pid and polls it; a descriptor of -1 means there is nothing to watch or to
 * close.
 */
#include "ProcessEnd.h"

#include "TestTime.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

ProcessEnd::ProcessEnd(qint64 pid) {
    if (pid > 0)
        mDescriptor = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

ProcessEnd::~ProcessEnd() {
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

ProcessEnd::ProcessEnd(ProcessEnd&& other) noexcept : mDescriptor(other.mDescriptor) {
    other.mDescriptor = -1;
}

bool ProcessEnd::wait(int timeoutMs) {
    if (mDescriptor < 0)
        return true;
    const QDeadlineTimer deadline(TestTime::scaled(timeoutMs));
    pollfd watch{mDescriptor, POLLIN, 0};
    int ready = 0;
    // A signal can interrupt poll. It is called again with only the time that is left, so signals
    // do not stretch the time-out.
    do
        ready = ::poll(&watch, 1, static_cast<int>(deadline.remainingTime()));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}
