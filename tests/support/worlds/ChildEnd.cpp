/*
 * Ends a child process in two stages, polling for its exit between the two signals.
 */
#include "ChildEnd.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

void endChild(pid_t& pid, int graceMs) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    // Checked every 10 ms: a grace of 50 gives five checks.
    for (int waited = 0; waited < graceMs; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    pid = -1;
}
