#include "ChildLifetime.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Exit status of a child whose parent ended between the fork and the request for the signal:
// it would have missed the signal, so it ends before running anything.
constexpr int kParentGoneStatus = 127;

} // namespace

void ChildLifetime::endWithParent(QProcess& process) {
    endWithParent(process, {});
}

void ChildLifetime::endWithParent(QProcess& process, std::function<void()> firstInChild) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, firstInChild = std::move(firstInChild)] {
        if (firstInChild)
            firstInChild();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(kParentGoneStatus);
    });
}
