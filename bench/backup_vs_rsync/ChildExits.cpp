/*
 * A waiter thread blocks in poll() on an eventfd and on one pidfd per watched process, and notes
 * the monotonic time at which a pidfd turns readable. watch() adds a process under the lock and
 * then writes the eventfd, so that the waiter rebuilds its poll list; exitOf() reads the noted
 * times under the same lock.
 */
#include "ChildExits.h"

#include <chrono>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace backupbench {

namespace {

double monotonicMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void wake(int descriptor) {
    const quint64 one = 1;
    (void)!write(descriptor, &one, sizeof one);
}

} // namespace

ChildExits::ChildExits() : mWake(eventfd(0, EFD_CLOEXEC)), mWaiter([this] { waitForExits(); }) {}

ChildExits::~ChildExits() {
    // Set before the wake, so the waiter finds the flag once it leaves poll(); after the join no
    // other thread uses the map, hence no lock.
    mStopping = true;
    wake(mWake);
    mWaiter.join();
    for (auto it = mWatched.cbegin(); it != mWatched.cend(); ++it)
        close(it.key());
    close(mWake);
}

bool ChildExits::watch(qint64 pid) {
    const int descriptor = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (descriptor < 0)
        return false;
    {
        QMutexLocker locker(&mLock);
        mWatched.insert(descriptor, pid);
    }
    wake(mWake);
    return true;
}

std::optional<double> ChildExits::exitOf(qint64 pid) const {
    QMutexLocker locker(&mLock);
    const auto it = mExits.constFind(pid);
    return it == mExits.cend() ? std::nullopt : std::optional<double>(*it);
}

void ChildExits::waitForExits() {
    while (!mStopping) {
        std::vector<pollfd> waits{{mWake, POLLIN, 0}};
        {
            QMutexLocker locker(&mLock);
            for (auto it = mWatched.cbegin(); it != mWatched.cend(); ++it)
                waits.push_back({it.key(), POLLIN, 0});
        }
        if (poll(waits.data(), waits.size(), -1) <= 0)
            continue;
        // Taken before the lock, so waiting for it cannot delay the noted time.
        const double at = monotonicMilliseconds();
        if (waits[0].revents) {
            quint64 count = 0;
            (void)!read(mWake, &count, sizeof count);
        }
        QMutexLocker locker(&mLock);
        for (std::size_t i = 1; i < waits.size(); ++i) {
            if (!waits[i].revents)
                continue;
            // Leaves the map before the close, since the kernel may give the same descriptor
            // number to the next watch().
            mExits.insert(mWatched.take(waits[i].fd), at);
            close(waits[i].fd);
        }
    }
}

} // namespace backupbench
